/*
 * Shows a change at once when its interval has passed and otherwise folds it into one delayed
 * showing. The clock restarts only in Shown, so the `show` callback has to lead to that call.
 */
#include "ui/refresh_policy.h"

#include <algorithm>
#include <utility>

#include "engine/find_th.h"

namespace kelvane {

static_assert(SearchOptions{}.refreshInterval == std::chrono::milliseconds(kSearchHandOverMs),
              "the window's searches hand over at the interval named here");

int ListRowsIntervalMs(int intervalMs, std::size_t rows) {
    // Whole milliseconds: 100,000 rows give 200, so a 200 ms interval grows only above about that
    // size.
    return std::max(intervalMs, static_cast<int>(rows / kListRowsPerMs));
}

RefreshGate::RefreshGate(std::function<void()> show) : show_(std::move(show)) {
    wait_.setSingleShot(true);
    QObject::connect(&wait_, &QTimer::timeout, [this] { show_(); });
}

void RefreshGate::Changed(int intervalMs) {
    if (wait_.isActive()) {
        return;  // the wait under way shows the newest state
    }
    // Before the first showing the interval counts as passed.
    const qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : intervalMs;
    if (since >= intervalMs) {
        show_();
    } else {
        wait_.start(static_cast<int>(intervalMs - since));
    }
}

void RefreshGate::Shown() {
    wait_.stop();
    sinceShown_.start();
}

}  // namespace kelvane
