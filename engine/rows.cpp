#include "engine/rows.h"

#include <algorithm>
#include <array>

namespace kelvane {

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

// The four fields of a row's sort key, in the order of `column`.
std::array<std::string_view, 4> KeyFields(const DeleteCandidate& row, int column) {
    const std::string_view name = row.name.empty() ? kEmptyName : std::string_view(row.name);
    const std::string_view tick = row.checked ? kTicked : kUnticked;
    const std::string_view folder = row.folder;
    const std::string_view reason = kReasonSjis[ReasonIndex(row.reason)];
    switch (column) {
        case NameColumn:
            return {name, tick, folder, reason};
        case ReasonColumn:
            return {reason, tick, folder, name};
        default:
            return {folder, tick, name, reason};
    }
}

// Walks the bytes of four joined fields without joining them.
class KeyCursor {
  public:
    explicit KeyCursor(const std::array<std::string_view, 4>& fields) : fields_(fields) { Skip(); }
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
    const std::array<std::string_view, 4>& fields_;
    std::size_t field_ = 0;
    std::size_t pos_ = 0;
};

}  // namespace

std::string_view ReasonText(DeleteReason reason) {
    return kReasonUtf8[ReasonIndex(reason)];
}

CandidateKind CandidatePath(const DeleteCandidate& row, std::string& path) {
    path.assign(row.folder);
    path.append(row.name);
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
        return CandidateKind::Directory;
    }
    return CandidateKind::File;
}

std::string CandidatePath(const DeleteCandidate& row) {
    std::string path;
    CandidatePath(row, path);
    return path;
}

std::string SortKey(const DeleteCandidate& row, int column) {
    std::string key;
    for (auto field : KeyFields(row, column)) {
        key.append(field);
    }
    return key;
}

int DelListCompare(const DeleteCandidate& a, const DeleteCandidate& b, int column, int direction) {
    const auto fa = KeyFields(a, column);
    const auto fb = KeyFields(b, column);
    KeyCursor ca(fa);
    KeyCursor cb(fb);
    int result = 0;
    while (!ca.AtEnd() && !cb.AtEnd()) {
        // Compare whole runs at once where both cursors sit inside a field.
        const std::string_view ra = ca.Rest();
        const std::string_view rb = cb.Rest();
        const std::size_t n = std::min(ra.size(), rb.size());
        const auto diff = std::mismatch(ra.begin(), ra.begin() + n, rb.begin());
        const auto same = static_cast<std::size_t>(diff.first - ra.begin());
        if (same < n) {
            const auto x = static_cast<unsigned char>(*diff.first);
            const auto y = static_cast<unsigned char>(*diff.second);
            result = x < y ? -1 : 1;
            return result * direction;
        }
        ca.Jump(n);
        cb.Jump(n);
    }
    if (ca.AtEnd() && !cb.AtEnd()) {
        result = -1;
    } else if (!ca.AtEnd() && cb.AtEnd()) {
        result = 1;
    }
    return result * direction;
}

void ResultList::Append(std::vector<DeleteCandidate> rows) {
    if (rows.empty()) {
        return;
    }
    CloseGap();
    if (observer_) {
        observer_->RowsAboutToBeAppended(rows_.size(), rows.size());
    }
    if (rows_.empty()) {
        rows_ = std::move(rows);
    } else {
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                     std::make_move_iterator(rows.end()));
    }
    if (observer_) {
        observer_->RowsAppended();
    }
}

void ResultList::Remove(std::size_t index) {
    if (index < size()) {
        RemoveRun(index, 1);
    }
}

void ResultList::RemoveIndexes(const std::vector<std::size_t>& ascendingIndexes) {
    // From the back, one notification per run of adjacent indexes, so earlier indexes stay
    // valid while later runs go.
    std::size_t i = ascendingIndexes.size();
    while (i > 0) {
        std::size_t end = i;  // run is [begin, end) in ascendingIndexes
        std::size_t begin = i - 1;
        while (begin > 0 && ascendingIndexes[begin - 1] + 1 == ascendingIndexes[begin]) {
            --begin;
        }
        const std::size_t first = ascendingIndexes[begin];
        const std::size_t count = end - begin;
        if (first + count <= size()) {
            RemoveRun(first, count);
        }
        i = begin;
    }
}

void ResultList::RemoveRun(std::size_t first, std::size_t count) {
    if (observer_) {
        observer_->RowsAboutToBeRemoved(first, count);
    }
    MoveGapTo(first);
    // The removed rows join the gap; their text is released now.
    for (std::size_t k = 0; k < count; ++k) {
        rows_[gapBegin_ + gapSize_ + k] = DeleteCandidate{};
    }
    gapSize_ += count;
    if (observer_) {
        observer_->RowsRemoved();
    }
}

void ResultList::MoveGapTo(std::size_t index) const {
    if (gapSize_ == 0 || index == gapBegin_) {
        gapBegin_ = index;
        return;
    }
    const auto at = [this](std::size_t slot) {
        return rows_.begin() + static_cast<std::ptrdiff_t>(slot);
    };
    if (index < gapBegin_) {
        // The rows [index, gapBegin_) move behind the gap.
        std::move_backward(at(index), at(gapBegin_), at(gapBegin_ + gapSize_));
    } else {
        // The rows after the gap, up to `index`, move in front of it.
        const std::size_t gapEnd = gapBegin_ + gapSize_;
        std::move(at(gapEnd), at(gapEnd + (index - gapBegin_)), at(gapBegin_));
    }
    gapBegin_ = index;
}

void ResultList::CloseGap() const {
    if (gapSize_ != 0) {
        const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(gapBegin_);
        rows_.erase(first, first + static_cast<std::ptrdiff_t>(gapSize_));
    }
    gapBegin_ = 0;
    gapSize_ = 0;
}

void ResultList::Clear() {
    if (observer_) {
        observer_->AboutToReset();
    }
    rows_.clear();
    rows_.shrink_to_fit();
    gapBegin_ = 0;
    gapSize_ = 0;
    if (observer_) {
        observer_->Reset();
    }
}

void ResultList::SetChecked(std::size_t index, bool checked) {
    if (index < size()) {
        rows_[Slot(index)].checked = checked;
    }
}

void ResultList::SetSortState(int column, int direction) {
    sortColumn_ = column;
    sortDirection_ = direction;
}

void ResultList::Sort() {
    CloseGap();
    if (observer_) {
        observer_->LayoutAboutToChange();
    }
    const int column = sortColumn_;
    const int direction = sortDirection_;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [column, direction](const DeleteCandidate& a, const DeleteCandidate& b) {
                         return DelListCompare(a, b, column, direction) < 0;
                     });
    if (observer_) {
        observer_->LayoutChanged();
    }
}

void ResultList::ColumnClick(int column) {
    if (column == sortColumn_) {
        sortDirection_ = -sortDirection_;
    } else {
        sortDirection_ = 1;
    }
    sortColumn_ = column;
    Sort();
}

}  // namespace kelvane
