#include "engine/row_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace kelvane {

namespace {

// The reason text in Shift-JIS (code page 932), used only as a sort key.
std::string_view ReasonKey(DeleteReason reason) {
    switch (reason) {
        case DeleteReason::EmptyDirectory:
            // 空のディレクトリ
            return "\x8b\xf3\x82\xcc\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a";
        case DeleteReason::ZeroSizeFile:
            // サイズが０バイト
            return "\x83\x54\x83\x43\x83\x59\x82\xaa\x82\x4f\x83\x6f\x83\x43\x83\x67";
        case DeleteReason::LoneFile:
            // 単独のファイル
            return "\x92\x50\x93\xc6\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b";
        case DeleteReason::ForcedTarget:
            break;
    }
    // 強制削除対象, also for any other code (ReasonText shows it the fourth text too).
    return "\x8b\xad\x90\xa7\x8d\xed\x8f\x9c\x91\xce\x8f\xdb";
}

constexpr std::string_view kEmptyName = "\xff";
constexpr std::string_view kTicked = "\xff";
constexpr std::string_view kUnticked = " ";

// The number field of the size and time columns: 8 bytes, big-endian, so that the bytes
// compare as the numbers do.
using NumberField = std::array<char, 8>;
constexpr std::size_t kKeyFields = 5;
using KeyFieldList = std::array<std::string_view, kKeyFields>;

std::string_view NumberKey(const DeleteCandidate& row, ListColumn column, NumberField& number) {
    // A time's sign bit flipped: earlier times, before 1970 too, give smaller unsigned values.
    const std::uint64_t value =
        column == ListColumn::Size
            ? row.Bytes()
            : static_cast<std::uint64_t>(row.Modified()) ^ (std::uint64_t{1} << 63);
    for (std::size_t i = 0; i < number.size(); ++i) {
        number[i] = static_cast<char>(value >> (8 * (number.size() - 1 - i)));
    }
    return {number.data(), number.size()};
}

// The fields of a row's sort key, in the order of `column` (an empty last field for the
// columns of four). `number` holds the number field of the size and time columns.
KeyFieldList KeyFields(const DeleteCandidate& row, ListColumn column, NumberField& number) {
    const std::string_view rowName = row.Name();
    const std::string_view name = rowName.empty() ? kEmptyName : rowName;
    const std::string_view tick = row.Checked() ? kTicked : kUnticked;
    const std::string_view folder = row.Folder();
    const std::string_view reason = ReasonKey(row.Reason());
    switch (column) {
        case ListColumn::Name:
            return {name, tick, folder, reason, {}};
        case ListColumn::Reason:
            return {reason, tick, folder, name, {}};
        case ListColumn::Size:
        case ListColumn::Modified:
            return {NumberKey(row, column, number), folder, tick, name, reason};
        case ListColumn::Folder:
            break;
    }
    return {folder, tick, name, reason, {}};
}

// The first field of a row's sort key for `column` (what KeyFields(row, column)[0] is).
std::string_view FirstKeyField(const DeleteCandidate& row, ListColumn column, NumberField& number) {
    switch (column) {
        case ListColumn::Name:
            return row.Name().empty() ? kEmptyName : row.Name();
        case ListColumn::Reason:
            return ReasonKey(row.Reason());
        case ListColumn::Size:
        case ListColumn::Modified:
            return NumberKey(row, column, number);
        case ListColumn::Folder:
            break;
    }
    return row.Folder();
}

// Walks the bytes of the joined fields without joining them.
class KeyCursor {
  public:
    explicit KeyCursor(const KeyFieldList& fields) : fields_(fields) { Skip(); }
    bool AtEnd() const { return field_ == fields_.size(); }
    std::string_view Rest() const { return fields_[field_].substr(pos_); }
    void Jump(std::size_t n) {
        pos_ += n;
        Skip();
    }

  private:
    void Skip() {
        while (field_ < fields_.size() && pos_ == fields_[field_].size()) {
            ++field_;
            pos_ = 0;
        }
    }
    const KeyFieldList& fields_;
    std::size_t field_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<ListColumn> ColumnAt(int place) {
    if (place < 0 || place >= ListColumnCount) {
        return std::nullopt;
    }
    return static_cast<ListColumn>(place);
}

std::string SortKey(const DeleteCandidate& row, ListColumn column) {
    std::string key;
    NumberField number{};
    for (auto field : KeyFields(row, column, number)) {
        key.append(field);
    }
    return key;
}

int DelListCompare(const DeleteCandidate& a, const DeleteCandidate& b, ListColumn column,
                   SortOrder direction) {
    const int sign = direction == SortOrder::Ascending ? 1 : -1;
    // Most pairs differ inside their first fields (two folders, two names): those are decided
    // without setting up the walk over the joined fields.
    NumberField na{};
    NumberField nb{};
    const std::string_view ha = FirstKeyField(a, column, na);
    const std::string_view hb = FirstKeyField(b, column, nb);
    const int head = std::memcmp(ha.data(), hb.data(), std::min(ha.size(), hb.size()));
    if (head != 0) {
        return (head < 0 ? -1 : 1) * sign;
    }
    const auto fa = KeyFields(a, column, na);
    const auto fb = KeyFields(b, column, nb);
    KeyCursor ca(fa);
    KeyCursor cb(fb);
    int result = 0;
    while (!ca.AtEnd() && !cb.AtEnd()) {
        // Compare whole runs at once where both cursors sit inside a field.
        const std::string_view ra = ca.Rest();
        const std::string_view rb = cb.Rest();
        const std::size_t n = std::min(ra.size(), rb.size());
        // memcmp orders by the first differing byte taken as unsigned, as the key order
        // wants, and skips the long common prefixes of paths faster than a byte loop.
        const int order = std::memcmp(ra.data(), rb.data(), n);
        if (order != 0) {
            result = order < 0 ? -1 : 1;
            return result * sign;
        }
        ca.Jump(n);
        cb.Jump(n);
    }
    if (ca.AtEnd() && !cb.AtEnd()) {
        result = -1;
    } else if (!ca.AtEnd() && cb.AtEnd()) {
        result = 1;
    }
    return result * sign;
}

namespace {

// Sorting a million rows with a comparison sort reads each row's strings some twenty times,
// scattered over the heap. Instead the rows are sorted by their keys eleven bytes at a time
// (most significant first): each pass reads eleven key bytes of each row once and sorts
// compact 16-byte (prefix, row) items, and only groups that still tie go on to the next
// eleven bytes. Ties between whole keys keep the rows' order, so the result is the stable sort's.
constexpr std::size_t kPrefixBytes = 11;

// The flag that the key goes on past the prefix sits below the prefix's last bytes: a key
// that ends inside the prefix is a beginning of a longer key with the same prefix, so
// ordering by the flag after the bytes is the keys' own order, either way round.
struct SortItem {
    std::uint64_t high;  // key bytes [depth, depth + 8), big-endian
    std::uint32_t low;   // key bytes [depth + 8, depth + 11), then 1 when the key goes on
    std::uint32_t row;

    bool Longer() const { return (low & 1) != 0; }
    bool SamePrefix(const SortItem& other) const {
        return high == other.high && (low >> 8) == (other.low >> 8);
    }
};
static_assert(sizeof(SortItem) == 16);

// Fills an item's prefix from a row's key, read field by field where it lies, never joined.
// Bytes past the key's end read as 0, which no byte at a key's end is (names and folders hold
// no NUL; the tick and the reason texts neither; the number field of the size and time
// columns, which may, is a fixed-width start that every key of the column has), so a key
// sorts before every longer key it begins.
void ReadPrefix(const DeleteCandidate& row, ListColumn column, std::size_t depth, SortItem& item) {
    unsigned char bytes[kPrefixBytes] = {};
    std::size_t taken = 0;
    std::size_t skip = depth;  // key bytes still to pass over before the prefix starts
    bool longer = false;
    NumberField number{};
    for (auto field : KeyFields(row, column, number)) {
        if (skip >= field.size()) {
            skip -= field.size();
            continue;
        }
        if (taken == kPrefixBytes) {
            longer = true;  // a byte beyond the prefix
            break;
        }
        const std::size_t n = std::min(field.size() - skip, kPrefixBytes - taken);
        std::memcpy(bytes + taken, field.data() + skip, n);
        taken += n;
        if (skip + n < field.size()) {
            longer = true;  // (taken is kPrefixBytes here)
            break;
        }
        skip = 0;
    }
    std::uint64_t high = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        high = (high << 8) | bytes[i];
    }
    std::uint32_t low = 0;
    for (std::size_t i = 8; i < kPrefixBytes; ++i) {
        low = (low << 8) | bytes[i];
    }
    item.high = high;
    item.low = (low << 8) | (longer ? 1 : 0);
}

// The order of the rows: by key (ascending for +1, descending for -1), ties by row index.
std::vector<SortItem> SortItems(const std::vector<DeleteCandidate>& rows, ListColumn column,
                                SortOrder direction) {
    const std::size_t count = rows.size();
    std::vector<SortItem> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        items[i].row = static_cast<std::uint32_t>(i);
    }
    struct Range {
        std::size_t first;
        std::size_t last;
        std::size_t depth;
    };
    std::vector<Range> pending;
    if (count > 1) {
        pending.push_back({0, count, 0});
    }
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const auto first = items.begin() + static_cast<std::ptrdiff_t>(range.first);
        const auto last = items.begin() + static_cast<std::ptrdiff_t>(range.last);
        bool allEqual = true;
        for (auto it = first; it != last; ++it) {
            // Past the first pass the rows are visited out of their order: fetch them, and
            // then their text, a little ahead.
            if (last - it > 16) {
                __builtin_prefetch(&rows[(it + 16)->row]);
            }
            if (last - it > 8) {
                const DeleteCandidate& ahead = rows[(it + 8)->row];
                __builtin_prefetch(ahead.Record());
            }
            if (last - it > 4 && rows[(it + 4)->row].Record() != nullptr) {
                // The folder text, through the row's record fetched four items ago.
                __builtin_prefetch(rows[(it + 4)->row].FolderRecord());
            }
            ReadPrefix(rows[it->row], column, range.depth, *it);
            allEqual = allEqual && it->SamePrefix(*first);
        }
        // Items of a range stand in row order, and equal prefixes keep it (a shared prefix
        // needs no sort at all).
        if (!allEqual) {
            if (direction == SortOrder::Ascending) {
                std::sort(first, last, [](const SortItem& a, const SortItem& b) {
                    if (a.high != b.high) {
                        return a.high < b.high;
                    }
                    return a.low != b.low ? a.low < b.low : a.row < b.row;
                });
            } else {
                std::sort(first, last, [](const SortItem& a, const SortItem& b) {
                    if (a.high != b.high) {
                        return a.high > b.high;
                    }
                    return a.low != b.low ? a.low > b.low : a.row < b.row;
                });
            }
        }
        for (auto group = first; group != last;) {
            // Keys that end within these bytes are whole and equal: their row order stands. A
            // key that ends right at the last of them ties with longer ones here, so the group
            // goes on while any of its keys does.
            auto end = group + 1;
            bool longer = group->Longer();
            while (end != last && end->SamePrefix(*group)) {
                longer = longer || end->Longer();
                ++end;
            }
            if (end - group > 1 && longer) {
                pending.push_back({static_cast<std::size_t>(group - items.begin()),
                                   static_cast<std::size_t>(end - items.begin()),
                                   range.depth + kPrefixBytes});
            }
            group = end;
        }
    }
    return items;
}

}  // namespace

std::vector<std::uint32_t> SortedOrder(const std::vector<DeleteCandidate>& rows, ListColumn column,
                                       SortOrder direction) {
    const std::vector<SortItem> items = SortItems(rows, column, direction);
    std::vector<std::uint32_t> order(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        order[k] = items[k].row;
    }
    return order;
}

void SortInPlace(std::vector<DeleteCandidate>& rows, ListColumn column, SortOrder direction) {
    std::vector<SortItem> items = SortItems(rows, column, direction);
    // Position k takes the row items[k].row; an item is marked once its row is in place.
    constexpr std::uint32_t kPlaced = UINT32_MAX;
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (items[start].row == kPlaced) {
            continue;
        }
        DeleteCandidate first = std::move(rows[start]);
        std::size_t k = start;
        for (;;) {
            const std::size_t from = items[k].row;
            items[k].row = kPlaced;
            if (from == start) {
                rows[k] = std::move(first);
                break;
            }
            rows[k] = std::move(rows[from]);
            k = from;
        }
    }
}

}  // namespace kelvane
