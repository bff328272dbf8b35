#include "engine/rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvane {

// A block of row texts, freed with the last row that refers to it. Its records:
//   folder: [TextBlock* 8][device 8][length 4][text]
//   row:    [folder record 8][inode 8][name length 2][name][bytes][modified], or for a
//           directory row [folder record 8][inode 8][0 2][digest 8][bytes][modified][entries]
//           [kept length][kept]
// where bytes, entries and the kept length are unsigned numbers of 7 bits a byte (the low
// bits first, the high bit set on every byte but the last): most rows are empty files and
// empty folders, whose numbers take one byte each. The modification time in seconds is
// written the same way zigzagged (0, -1, 1, -2, ... as 0, 1, 2, 3, ...), five bytes for the
// present decades.
// A row record refers only to a folder record of its own block. Records are read with
// memcpy: they are packed without alignment.
class TextBlock {
  public:
    static TextBlock* Create(std::size_t capacity) {
        void* memory = std::malloc(sizeof(TextBlock) + capacity);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return new (memory) TextBlock(capacity);
    }
    void Acquire() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~TextBlock();
            std::free(this);
        }
    }
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    std::size_t Free() const { return capacity_ - used_; }
    char* Take(std::size_t bytes) {
        char* at = Data() + used_;
        used_ += bytes;
        return at;
    }

  private:
    explicit TextBlock(std::size_t capacity) : capacity_(capacity) {}
    std::atomic<std::uint32_t> refs_{1};
    std::size_t capacity_;
    std::size_t used_ = 0;
};

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kFolderHeader = 8 + 8 + 4;
constexpr std::size_t kRowHeader = 8 + 8 + 2;
constexpr std::size_t kNameLengthAt = 16;

template <typename T>
T ReadAt(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void WriteAt(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

const char* FolderRecordOf(const char* record) {
    return ReadAt<const char*>(record);
}
TextBlock* BlockOf(const char* record) {
    return ReadAt<TextBlock*>(FolderRecordOf(record));
}

std::size_t FolderRecordSize(std::string_view folder) {
    return kFolderHeader + folder.size();
}

std::size_t NumberSize(std::uint64_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

char* WriteNumber(char* at, std::uint64_t value) {
    while (value >= 0x80) {
        *at++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

const char* ReadNumber(const char* at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return at;
        }
    }
}

std::uint64_t Zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t Unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Reads past one number.
const char* SkipNumber(const char* at) {
    while ((static_cast<unsigned char>(*at) & 0x80) != 0) {
        ++at;
    }
    return at + 1;
}

std::string_view KeptText(const RowFacts& facts) {
    return facts.keptBelow.substr(0, UINT16_MAX);
}

std::size_t RowRecordSize(std::string_view name, const RowFacts& facts) {
    std::size_t size = kRowHeader + (name.empty() ? sizeof(std::uint64_t) : name.size()) +
                       NumberSize(facts.bytes) + NumberSize(Zigzag(facts.modified));
    if (name.empty()) {
        const std::string_view kept = KeptText(facts);
        size += NumberSize(facts.entries) + NumberSize(kept.size()) + kept.size();
    }
    return size;
}

char* WriteFolderRecord(char* at, TextBlock* block, std::string_view folder, std::uint64_t device) {
    WriteAt(at, block);
    WriteAt(at + 8, device);
    WriteAt(at + 16, static_cast<std::uint32_t>(folder.size()));
    std::memcpy(at + kFolderHeader, folder.data(), folder.size());
    return at;
}

char* WriteRowRecord(char* at, const char* folderRecord, std::string_view name,
                     const EntryIdentity& identity, const RowFacts& facts) {
    WriteAt(at, folderRecord);
    WriteAt(at + 8, identity.inode);
    WriteAt(at + kNameLengthAt, static_cast<std::uint16_t>(name.size()));
    if (name.empty()) {
        WriteAt(at + kRowHeader, identity.digest);
        char* next = WriteNumber(at + kRowHeader + sizeof(std::uint64_t), facts.bytes);
        next = WriteNumber(next, Zigzag(facts.modified));
        const std::string_view kept = KeptText(facts);
        next = WriteNumber(next, facts.entries);
        next = WriteNumber(next, kept.size());
        if (!kept.empty()) {
            std::memcpy(next, kept.data(), kept.size());
        }
    } else {
        std::memcpy(at + kRowHeader, name.data(), name.size());
        WriteNumber(WriteNumber(at + kRowHeader + name.size(), facts.bytes),
                    Zigzag(facts.modified));
    }
    return at;
}

// The numbers behind a row record's name or digest.
const char* FactsOf(const char* record) {
    const std::uint16_t nameLength = ReadAt<std::uint16_t>(record + kNameLengthAt);
    return record + kRowHeader + (nameLength == 0 ? sizeof(std::uint64_t) : nameLength);
}

}  // namespace

// Rows are most of a search's memory.
static_assert(sizeof(DeleteCandidate) == 16);

DeleteCandidate::DeleteCandidate(bool checked, std::string_view name, std::string_view folder,
                                 DeleteReason reason, const EntryIdentity& identity,
                                 const RowFacts& facts)
    : checked_(checked),
      reason_(static_cast<std::uint8_t>(reason)),
      type_(identity.type),
      zeroSize_(identity.zeroSize) {
    name = name.substr(0, UINT16_MAX);
    const std::size_t rowBytes = RowRecordSize(name, facts);
    TextBlock* block = TextBlock::Create(FolderRecordSize(folder) + rowBytes);
    const char* folderRecord =
        WriteFolderRecord(block->Take(FolderRecordSize(folder)), block, folder, identity.device);
    record_ = WriteRowRecord(block->Take(rowBytes), folderRecord, name, identity, facts);
}

DeleteCandidate::DeleteCandidate(const DeleteCandidate& other)
    : record_(other.record_),
      checked_(other.checked_),
      reason_(other.reason_),
      type_(other.type_),
      zeroSize_(other.zeroSize_) {
    if (record_ != nullptr) {
        BlockOf(record_)->Acquire();
    }
}

DeleteCandidate::DeleteCandidate(DeleteCandidate&& other) noexcept
    : record_(other.record_),
      checked_(other.checked_),
      reason_(other.reason_),
      type_(other.type_),
      zeroSize_(other.zeroSize_) {
    other.record_ = nullptr;
}

DeleteCandidate& DeleteCandidate::operator=(const DeleteCandidate& other) {
    if (this != &other) {
        DeleteCandidate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DeleteCandidate& DeleteCandidate::operator=(DeleteCandidate&& other) noexcept {
    if (this != &other) {
        Release();
        record_ = other.record_;
        other.record_ = nullptr;
        checked_ = other.checked_;
        reason_ = other.reason_;
        type_ = other.type_;
        zeroSize_ = other.zeroSize_;
    }
    return *this;
}

DeleteCandidate::~DeleteCandidate() {
    Release();
}

void DeleteCandidate::Release() {
    if (record_ != nullptr) {
        BlockOf(record_)->Release();
        record_ = nullptr;
    }
}

std::string_view DeleteCandidate::Name() const {
    if (record_ == nullptr) {
        return {};
    }
    return {record_ + kRowHeader, ReadAt<std::uint16_t>(record_ + kNameLengthAt)};
}

std::string_view DeleteCandidate::Folder() const {
    if (record_ == nullptr) {
        return {};
    }
    const char* folder = FolderRecordOf(record_);
    return {folder + kFolderHeader, ReadAt<std::uint32_t>(folder + 16)};
}

EntryIdentity DeleteCandidate::Identity() const {
    EntryIdentity identity;
    identity.type = type_;
    identity.zeroSize = zeroSize_;
    if (record_ != nullptr) {
        identity.device = ReadAt<std::uint64_t>(FolderRecordOf(record_) + 8);
        identity.inode = ReadAt<std::uint64_t>(record_ + 8);
        if (ReadAt<std::uint16_t>(record_ + kNameLengthAt) == 0) {
            identity.digest = ReadAt<std::uint64_t>(record_ + kRowHeader);
        }
    }
    return identity;
}

std::uint64_t DeleteCandidate::Bytes() const {
    std::uint64_t bytes = 0;
    if (record_ != nullptr) {
        ReadNumber(FactsOf(record_), bytes);
    }
    return bytes;
}

std::int64_t DeleteCandidate::Modified() const {
    std::uint64_t modified = 0;
    if (record_ != nullptr) {
        ReadNumber(SkipNumber(FactsOf(record_)), modified);
    }
    return Unzigzag(modified);
}

std::uint64_t DeleteCandidate::Entries() const {
    std::uint64_t entries = 1;
    if (record_ != nullptr && ReadAt<std::uint16_t>(record_ + kNameLengthAt) == 0) {
        ReadNumber(SkipNumber(SkipNumber(FactsOf(record_))), entries);
    }
    return entries;
}

std::string_view DeleteCandidate::KeptBelow() const {
    if (record_ == nullptr || ReadAt<std::uint16_t>(record_ + kNameLengthAt) != 0) {
        return {};
    }
    const char* at = SkipNumber(SkipNumber(SkipNumber(FactsOf(record_))));
    std::uint64_t length = 0;
    at = ReadNumber(at, length);
    return {at, static_cast<std::size_t>(length)};
}

bool DeleteCandidate::operator==(const DeleteCandidate& other) const {
    return checked_ == other.checked_ && reason_ == other.reason_ && Name() == other.Name() &&
           Folder() == other.Folder();
}

RowWriter::~RowWriter() {
    if (block_ != nullptr) {
        block_->Release();
    }
}

void RowWriter::Ensure(std::size_t bytes) {
    if (block_ != nullptr && block_->Free() >= bytes) {
        return;
    }
    if (block_ != nullptr) {
        block_->Release();
    }
    block_ = TextBlock::Create(std::max(kBlockBytes, bytes));
    ++serial_;
}

DeleteCandidate RowWriter::Make(std::string_view folder, FolderSlot& slot, std::string_view name,
                                bool checked, DeleteReason reason, const EntryIdentity& identity,
                                const RowFacts& facts) {
    name = name.substr(0, UINT16_MAX);
    const std::size_t rowBytes = RowRecordSize(name, facts);
    if (block_ == nullptr || slot.block != serial_ || block_->Free() < rowBytes) {
        // The folder text goes into the block the row record will be in.
        const std::size_t folderBytes = FolderRecordSize(folder);
        Ensure(folderBytes + rowBytes);
        slot.record = WriteFolderRecord(block_->Take(folderBytes), block_, folder, identity.device);
        slot.block = serial_;
    }
    DeleteCandidate row;
    row.record_ = WriteRowRecord(block_->Take(rowBytes), slot.record, name, identity, facts);
    block_->Acquire();
    row.checked_ = checked;
    row.reason_ = static_cast<std::uint8_t>(reason);
    row.type_ = identity.type;
    row.zeroSize_ = identity.zeroSize;
    return row;
}

namespace {

// The reason texts in Shift-JIS (code page 932), used only as sort keys.
constexpr std::string_view kReasonSjis[] = {
    "\x8b\xf3\x82\xcc\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a",  // 空のディレクトリ
    "\x83\x54\x83\x43\x83\x59\x82\xaa\x82\x4f\x83\x6f\x83\x43\x83\x67",  // サイズが０バイト
    "\x92\x50\x93\xc6\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b",          // 単独のファイル
    "\x8b\xad\x90\xa7\x8d\xed\x8f\x9c\x91\xce\x8f\xdb",                  // 強制削除対象
};
constexpr std::string_view kReasonUtf8[] = {
    "空のディレクトリ",
    "サイズが０バイト",
    "単独のファイル",
    "強制削除対象",
};

std::size_t ReasonIndex(DeleteReason reason) {
    switch (reason) {
        case DeleteReason::EmptyDirectory:
            return 0;
        case DeleteReason::ZeroSizeFile:
            return 1;
        case DeleteReason::LoneFile:
            return 2;
        case DeleteReason::ForcedTarget:
            return 3;
    }
    return 3;  // any other code shows the fourth text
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
    const std::string_view reason = kReasonSjis[ReasonIndex(row.Reason())];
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
            return kReasonSjis[ReasonIndex(row.Reason())];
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

std::string_view ReasonText(DeleteReason reason) {
    return kReasonUtf8[ReasonIndex(reason)];
}

PathIs CandidatePath(const DeleteCandidate& row, std::string& path) {
    path.assign(row.Folder());
    path.append(row.Name());
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
        return PathIs::Directory;
    }
    return PathIs::File;
}

std::string CandidatePath(const DeleteCandidate& row) {
    std::string path;
    CandidatePath(row, path);
    return path;
}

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

void ResultList::SetObserver(ResultListObserver* observer) {
    // The tombstones are gone before the new observer learns its places; the one it replaces
    // is not told.
    observer_ = nullptr;
    Pack();
    observer_ = observer;
}

std::size_t ResultList::SlotOf(std::size_t i) const {
    // Before the k-th tombstone lie tombstones_[k] - k live rows: live index i lies past every
    // tombstone with at most i live rows before it. A run works forward through the list, so
    // most rows it reads lie past them all.
    std::size_t high = tombstones_.size();
    if (high == 0 || tombstones_[high - 1] - (high - 1) <= i) {
        return i + high;
    }
    std::size_t low = 0;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (tombstones_[middle] - middle <= i) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return i + low;
}

const DeleteCandidate& ResultList::AtPlace(std::size_t place) const {
    return place < cut_ ? rows_[place] : rows_[SlotOf(liveAtCut_ + (place - cut_))];
}

std::optional<std::size_t> ResultList::LiveIndexAt(std::size_t place) const {
    if (place >= cut_) {
        return liveAtCut_ + (place - cut_);
    }
    const auto at = std::lower_bound(tombstones_.begin(), tombstones_.end(), place);
    if (at != tombstones_.end() && *at == place) {
        return std::nullopt;
    }
    return place - static_cast<std::size_t>(at - tombstones_.begin());
}

void ResultList::Append(std::vector<DeleteCandidate> rows) {
    if (rows.empty()) {
        return;
    }
    const std::size_t first = size();
    if (rows_.empty()) {
        rows_ = std::move(rows);
    } else {
        // Grown by a quarter rather than doubled: while the rows move to a larger array both
        // arrays are held, and rows are most of a search's memory.
        const std::size_t needed = rows_.size() + rows.size();
        if (needed > rows_.capacity()) {
            rows_.reserve(std::max(needed, rows_.capacity() + rows_.capacity() / 4));
        }
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    }
    if (observer_) {
        observer_->RowsAppended(first);
    }
}

void ResultList::Insert(std::vector<DeleteCandidate> rows) {
    if (rows.empty()) {
        return;
    }
    Pack();
    const auto before = [this](const DeleteCandidate& a, const DeleteCandidate& b) {
        return DelListCompare(a, b, sortColumn_, sortDirection_) < 0;
    };
    std::vector<DeleteCandidate> added;
    added.reserve(rows.size());
    for (const std::uint32_t i : SortedOrder(rows, sortColumn_, sortDirection_)) {
        added.push_back(std::move(rows[i]));
    }
    // The ranges of adjacent rows put back: each goes before the row now at `at` (the end
    // when the list is not in its order), the added rows [start, start + count) in order.
    struct Range {
        std::size_t at;
        std::size_t start;
        std::size_t count;
    };
    std::vector<Range> ranges;
    const bool inOrder = std::is_sorted(rows_.begin(), rows_.end(), before);
    for (std::size_t k = 0; k < added.size(); ++k) {
        const std::size_t at =
            inOrder ? static_cast<std::size_t>(
                          std::upper_bound(rows_.begin(), rows_.end(), added[k], before) -
                          rows_.begin())
                    : rows_.size();
        if (!ranges.empty() && ranges.back().at == at) {
            ++ranges.back().count;
        } else {
            ranges.push_back({at, k, 1});
        }
    }
    // Merged in place from the back: every row already in the list moves once, to its slot
    // behind the ranges before it. Meanwhile the observer's places below the range being told
    // are the slots they were, and those from it on the rows behind it (see AtPlace).
    std::size_t oldEnd = rows_.size();
    rows_.resize(rows_.size() + added.size());
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        const std::size_t slot = range->at + range->start;  // of the range's first row
        std::move_backward(
            rows_.begin() + static_cast<std::ptrdiff_t>(range->at),
            rows_.begin() + static_cast<std::ptrdiff_t>(oldEnd),
            rows_.begin() + static_cast<std::ptrdiff_t>(oldEnd + range->start + range->count));
        cut_ = range->at;
        liveAtCut_ = slot + range->count;
        if (observer_ != nullptr) {
            observer_->AboutToInsert(range->at, range->count);
        }
        std::move(added.begin() + static_cast<std::ptrdiff_t>(range->start),
                  added.begin() + static_cast<std::ptrdiff_t>(range->start + range->count),
                  rows_.begin() + static_cast<std::ptrdiff_t>(slot));
        liveAtCut_ = slot;
        if (observer_ != nullptr) {
            observer_->RowsInserted(range->at, range->count);
        }
        oldEnd = range->at;
    }
    cut_ = kNoCut;
}

void ResultList::Remove(std::size_t index) {
    if (index < size()) {
        Bury({SlotOf(index)});
    }
}

void ResultList::RemoveIndexes(const std::vector<std::size_t>& ascendingIndexes) {
    // A run of adjacent indexes that reaches past the end is left out whole.
    std::vector<std::size_t> slots;
    slots.reserve(ascendingIndexes.size());
    for (std::size_t begin = 0; begin < ascendingIndexes.size();) {
        std::size_t end = begin + 1;  // the run is [begin, end) in ascendingIndexes
        while (end < ascendingIndexes.size() &&
               ascendingIndexes[end - 1] + 1 == ascendingIndexes[end]) {
            ++end;
        }
        if (ascendingIndexes[begin] + (end - begin) <= size()) {
            for (std::size_t k = begin; k < end; ++k) {
                slots.push_back(SlotOf(ascendingIndexes[k]));
            }
        }
        begin = end;
    }
    Bury(slots);
}

void ResultList::Bury(const std::vector<std::size_t>& ascendingSlots) {
    if (ascendingSlots.empty()) {
        return;
    }
    if (keepRemoved_ != nullptr) {
        for (const std::size_t slot : ascendingSlots) {
            keepRemoved_->push_back(rows_[slot]);
        }
    }
    // A run works forward through the list, so the new tombstones mostly go after the old
    // ones: merging costs only the old ones behind the first new one.
    const std::size_t old = tombstones_.size();
    const auto from = std::upper_bound(tombstones_.begin(), tombstones_.end(), ascendingSlots[0]);
    const auto fromIndex = from - tombstones_.begin();
    tombstones_.insert(tombstones_.end(), ascendingSlots.begin(), ascendingSlots.end());
    std::inplace_merge(tombstones_.begin() + fromIndex,
                       tombstones_.begin() + static_cast<std::ptrdiff_t>(old), tombstones_.end());
    // An observer that keeps the tombstones may also compact the list right away itself.
    if (observer_ != nullptr && !observer_->RowsTombstoned()) {
        Pack();
    }
}

void ResultList::Pack() const {
    if (tombstones_.empty()) {
        return;
    }
    TellRemovals();
    // Every live row moves down once, by the tombstones before it.
    auto write = rows_.begin() + static_cast<std::ptrdiff_t>(tombstones_[0]);
    for (std::size_t k = 0; k < tombstones_.size(); ++k) {
        const std::size_t from = tombstones_[k] + 1;
        const std::size_t to = k + 1 < tombstones_.size() ? tombstones_[k + 1] : rows_.size();
        write = std::move(rows_.begin() + static_cast<std::ptrdiff_t>(from),
                          rows_.begin() + static_cast<std::ptrdiff_t>(to), write);
    }
    rows_.erase(write, rows_.end());
    tombstones_.clear();
}

void ResultList::TellRemovals() const {
    if (observer_ == nullptr) {
        return;
    }
    // The last range first, so the places before each range stay the slots they are.
    std::size_t end = tombstones_.size();  // the range is [begin, end) in tombstones_
    while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && tombstones_[begin - 1] + 1 == tombstones_[begin]) {
            --begin;
        }
        const std::size_t first = tombstones_[begin];
        const std::size_t count = end - begin;
        observer_->AboutToRemove(first, count);
        cut_ = first;
        liveAtCut_ = first - begin;
        observer_->RowsRemoved(first, std::span<const DeleteCandidate>(&rows_[first], count));
        end = begin;
    }
    cut_ = kNoCut;
}

void ResultList::Clear() {
    if (observer_) {
        observer_->AboutToClear();
    }
    rows_.clear();
    rows_.shrink_to_fit();
    tombstones_.clear();
    if (observer_) {
        observer_->Cleared();
    }
}

void ResultList::SetChecked(std::size_t index, bool checked) {
    if (index < size()) {
        rows_[SlotOf(index)].SetChecked(checked);
    }
}

void ResultList::UntickIndexes(const std::vector<std::size_t>& indexes) {
    if (indexes.empty()) {
        return;
    }
    for (std::size_t index : indexes) {
        SetChecked(index, false);
    }
    if (observer_ != nullptr) {
        observer_->ChecksChanged();
    }
}

void ResultList::SetSortState(ListColumn column, SortOrder direction) {
    sortColumn_ = column;
    sortDirection_ = direction;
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
                __builtin_prefetch(
                    FolderRecordOf(static_cast<const char*>(rows[(it + 4)->row].Record())));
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

void ResultList::Sort() {
    Pack();
    Reorder(SortedOrder(rows_, sortColumn_, sortDirection_));
}

void ResultList::Reorder(std::vector<std::uint32_t> order) {
    Pack();
    if (observer_) {
        observer_->AboutToReorder();
    }
    if (order.size() == rows_.size()) {
        // Position k takes row order[k]: move the rows round each cycle of that permutation
        // in place (no second list of a million rows).
        constexpr std::uint32_t kPlaced = UINT32_MAX;
        for (std::size_t start = 0; start < order.size(); ++start) {
            if (order[start] == kPlaced) {
                continue;
            }
            DeleteCandidate first = std::move(rows_[start]);
            std::size_t k = start;
            for (;;) {
                const std::size_t from = order[k];
                order[k] = kPlaced;
                if (from == start) {
                    rows_[k] = std::move(first);
                    break;
                }
                rows_[k] = std::move(rows_[from]);
                k = from;
            }
        }
    }
    if (observer_) {
        observer_->Reordered();
    }
}

void ResultList::ColumnClick(ListColumn column) {
    sortDirection_ = column == sortColumn_ ? Reversed(sortDirection_) : SortOrder::Ascending;
    sortColumn_ = column;
    Sort();
}

}  // namespace kelvane
