/*
 * Runs one sort at a time on a worker thread: Start launches it, the worker fills order_, raises
 * ready_ and calls finished_, and Take joins before moving the order out.
 */
#include "ui/background_sort.h"

#include <utility>

namespace kelvane {

BackgroundSort::BackgroundSort(std::function<void()> finished) : finished_(std::move(finished)) {}

BackgroundSort::~BackgroundSort() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

void BackgroundSort::Start(const std::vector<DeleteCandidate>& rows, ListColumn column,
                           SortOrder order) {
    if (thread_.joinable()) {
        thread_.join();  // the last one has finished: its order was taken
    }
    ready_.store(false, std::memory_order_relaxed);
    running_ = true;
    thread_ = std::thread([this, &rows, column, order] {
        order_ = SortedOrder(rows, column, order);
        // Stored after order_ and before finished_: the release pairs with the acquire in Ready,
        // so whoever sees true also sees the whole order.
        ready_.store(true, std::memory_order_release);
        finished_();
    });
}

std::vector<std::uint32_t> BackgroundSort::Take() {
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
    ready_.store(false, std::memory_order_relaxed);
    return std::exchange(order_, {});
}

}  // namespace kelvane
