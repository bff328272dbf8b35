// How often a run's changes reach the screen, and the one way the window holds a change back.
//
// A search or a deletion changes the list, the progress and the status texts hundreds of
// times a second; drawing each change would take the main thread from the events the user
// sends. So every part of the window that follows a run shows its changes at most once per
// interval of its own, and always shows the last one within that interval after it came:
//
//   25 ms   the search hands its rows, folder text and progress to the main thread in
//           batches (kSearchHandOverMs, the default of SearchOptions::refreshInterval, which
//           the window uses): often enough that nothing below waits on it, seldom enough that
//           a step is worth waking the main thread for.
//   40 ms   the progress counters repaint (kProgressRepaintMs): about 25 times a second,
//           which reads as steady movement.
//   100 ms  a status text (the folder being searched, the target being moved) is replaced
//           (kStatusTextMs): a faster change could not be read anyway.
//   200 ms  the list's rows follow appends and removals (kListRowsMs), or one millisecond more
//           for every kListRowsPerMs rows the view holds when that is longer: every update
//           makes the view lay out all its rows again, so with many rows the updates come
//           further apart and take the same small share of the main thread at any size.
//
// Thread: main thread.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstddef>
#include <functional>

namespace kelvane {

inline constexpr int kSearchHandOverMs = 25;
inline constexpr int kProgressRepaintMs = 40;
inline constexpr int kStatusTextMs = 100;
inline constexpr int kListRowsMs = 200;
inline constexpr std::size_t kListRowsPerMs = 500;

// The interval between two updates of a list view holding `rows` rows (`intervalMs` the
// interval asked for).
int ListRowsIntervalMs(int intervalMs, std::size_t rows);

// Holds a change back until an interval has passed since the last one was shown. `show`
// shows the newest state; whoever shows a change by other means calls Shown.
class RefreshGate {
  public:
    explicit RefreshGate(std::function<void()> show);
    RefreshGate(const RefreshGate&) = delete;
    RefreshGate& operator=(const RefreshGate&) = delete;

    // A change came: shows it now when `intervalMs` has passed since the last was shown,
    // else once it has (one wait at a time; what is shown then is the newest state).
    void Changed(int intervalMs);
    // The newest state has just been shown: nothing waits, the interval counts from now.
    void Shown();
    // Nothing waits any more; the interval still counts from the last showing.
    void Cancel() { wait_.stop(); }
    bool Waiting() const { return wait_.isActive(); }

  private:
    std::function<void()> show_;
    QElapsedTimer sinceShown_;
    QTimer wait_;
};

}  // namespace kelvane
