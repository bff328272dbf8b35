#include "engine/result_list.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kelvane {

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

std::size_t ResultList::TombstoneRanges() const {
    std::size_t ranges = 0;
    for (std::size_t k = 0; k < tombstones_.size(); ++k) {
        if (k == 0 || tombstones_[k] != tombstones_[k - 1] + 1) {
            ++ranges;
        }
    }
    return ranges;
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

void ResultList::Sort() {
    Pack();
    if (observer_) {
        observer_->AboutToReorder();
    }
    SortInPlace(rows_, sortColumn_, sortDirection_);
    if (observer_) {
        observer_->Reordered();
    }
}

void ResultList::Reorder(std::vector<std::uint32_t> order) {
    Pack();
    if (observer_) {
        observer_->AboutToReorder();
    }
    if (order.size() == rows_.size()) {
        // Position k takes row order[k], gathered into a second list rather than moved round
        // the permutation's cycles in place: the reads do not wait for one another, which
        // matters on the main thread (a million rows in a few milliseconds, against tens).
        std::vector<DeleteCandidate> sorted;
        sorted.reserve(rows_.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k + 16 < order.size()) {
                __builtin_prefetch(&rows_[order[k + 16]]);
            }
            sorted.push_back(std::move(rows_[order[k]]));
        }
        rows_.swap(sorted);
    }
    if (observer_) {
        observer_->Reordered();
    }
}

}  // namespace kelvane
