// Which rows of the list view stand for which rows of the result list, while some rows the
// view still shows have already left the list.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kelvane {

// The view's rows, in order: live rows, each standing for the next row of the list, and
// departed rows, which left the list but are still shown until the view is told (the view
// then learns all departures at once instead of one by one). Lookups take O(log n) once a row
// has departed, O(1) before. Thread: main thread.
class ViewRowMap {
  public:
    // `viewRows` rows, all live.
    void Reset(std::size_t viewRows);

    std::size_t ViewRows() const { return viewRows_; }
    std::size_t DepartedCount() const { return departedCount_; }
    std::size_t LiveCount() const { return viewRows_ - departedCount_; }

    bool IsDeparted(std::size_t viewRow) const { return departedCount_ != 0 && departed_[viewRow]; }
    // The list index of a live view row: the number of live rows before it.
    std::size_t ListIndex(std::size_t viewRow) const;
    // The view row of list index `listIndex` (below LiveCount()).
    std::size_t ViewRow(std::size_t listIndex) const;
    // Marks a live view row departed.
    void MarkDeparted(std::size_t viewRow);
    // The departed rows as runs of adjacent view rows [first, last], the last run first.
    std::vector<std::pair<std::size_t, std::size_t>> DepartedRunsFromTheEnd() const;

  private:
    void Build();

    std::size_t viewRows_ = 0;
    std::size_t departedCount_ = 0;
    std::vector<bool> departed_;
    std::vector<std::size_t> tree_;  // Fenwick tree of live rows (1-based)
    std::size_t topBit_ = 0;
};

}  // namespace kelvane
