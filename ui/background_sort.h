// The sorted order of the result list, computed on a thread of its own so that sorting a
// million rows never holds up the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/row_order.h"

namespace kelvane {

// Thread: created, started, taken and destroyed on the main thread. The sorting thread only
// reads the rows it was given (they must not change until Take has returned) and then calls
// `finished`, which must only post to the main thread.
class BackgroundSort {
  public:
    explicit BackgroundSort(std::function<void()> finished);
    ~BackgroundSort();  // waits for a sort still running
    BackgroundSort(const BackgroundSort&) = delete;
    BackgroundSort& operator=(const BackgroundSort&) = delete;

    // Starts computing SortedOrder(rows, column, order). Not while Running().
    void Start(const std::vector<DeleteCandidate>& rows, ListColumn column, SortOrder order);
    // Started, and the order not taken yet.
    bool Running() const { return running_; }
    // Running, and the order is ready (Take will not wait).
    bool Ready() const { return running_ && ready_.load(std::memory_order_acquire); }
    // Waits for the order, if need be, and hands it over; Running() is false afterwards.
    std::vector<std::uint32_t> Take();

  private:
    std::function<void()> finished_;
    std::thread thread_;
    std::vector<std::uint32_t> order_;
    std::atomic<bool> ready_{false};
    bool running_ = false;
};

}  // namespace kelvane
