#include "ui/view_row_map.h"

namespace kelvane {

void ViewRowMap::Reset(std::size_t viewRows) {
    viewRows_ = viewRows;
    departedCount_ = 0;
    departed_.clear();
    tree_.clear();
}

void ViewRowMap::Build() {
    // Every row live: node i covers (i - lowbit(i), i], so it holds lowbit(i).
    departed_.assign(viewRows_, false);
    tree_.assign(viewRows_ + 1, 0);
    for (std::size_t i = 1; i <= viewRows_; ++i) {
        tree_[i] = i & (~i + 1);
    }
    topBit_ = 1;
    while (topBit_ * 2 <= viewRows_) {
        topBit_ *= 2;
    }
}

std::size_t ViewRowMap::ListIndex(std::size_t viewRow) const {
    if (departedCount_ == 0) {
        return viewRow;
    }
    std::size_t live = 0;
    for (std::size_t i = viewRow; i > 0; i -= i & (~i + 1)) {
        live += tree_[i];
    }
    return live;
}

std::size_t ViewRowMap::ViewRow(std::size_t listIndex) const {
    if (departedCount_ == 0) {
        return listIndex;
    }
    // The largest position whose live count stays at or below listIndex: the row there is
    // the (listIndex + 1)-th live row.
    std::size_t position = 0;
    std::size_t remaining = listIndex;
    for (std::size_t step = topBit_; step != 0; step /= 2) {
        const std::size_t next = position + step;
        if (next <= viewRows_ && tree_[next] <= remaining) {
            position = next;
            remaining -= tree_[next];
        }
    }
    return position;  // 0-based view row of the found 1-based position + 1
}

void ViewRowMap::MarkDeparted(std::size_t viewRow) {
    if (departedCount_ == 0) {
        Build();
    }
    departed_[viewRow] = true;
    ++departedCount_;
    for (std::size_t i = viewRow + 1; i <= viewRows_; i += i & (~i + 1)) {
        --tree_[i];
    }
}

std::vector<std::pair<std::size_t, std::size_t>> ViewRowMap::DepartedRunsFromTheEnd() const {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    if (departedCount_ == 0) {
        return runs;
    }
    std::size_t row = viewRows_;
    while (row > 0) {
        --row;
        if (!departed_[row]) {
            continue;
        }
        const std::size_t last = row;
        while (row > 0 && departed_[row - 1]) {
            --row;
        }
        runs.emplace_back(row, last);
    }
    return runs;
}

}  // namespace kelvane
