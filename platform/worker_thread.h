// A run's worker thread and the hand-over of its steps to the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvane {

// One worker thread that hands short steps to the main thread.
//
// The worker calls Synchronize(step): the step is queued for the main thread and the worker
// blocks until the main thread has run it. The main thread runs queued steps in
// ServePendingStep (called when the wake-up callback says there is work, for instance from a
// queued Qt call) or in WaitFor, which keeps serving steps until the worker has ended, so a
// wait can never lock with a worker that is blocked in Synchronize, and no nested event loop
// is needed.
//
// Thread: construction, Start, Terminate, ServePendingStep, WaitFor, Finished on the main
// thread; Synchronize and Terminated on the worker (Terminated from either).
class WorkerThread {
  public:
    // `wake` is called from the worker thread whenever a step was queued and when the worker
    // has finished; it must only post a notification to the main thread (it may be empty when
    // the main thread will sit in WaitFor).
    explicit WorkerThread(std::function<void()> wake = {});
    // Waits for the worker (serving its steps) if it still runs.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread running `body`. Called once.
    void Start(std::function<void()> body);

    // Asks the run to stop; the run polls Terminated().
    void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }

    // Worker thread: runs `step` on the main thread and returns when it has run.
    void Synchronize(const std::function<void()>& step);

    // Main thread: runs the queued step if there is one; returns whether it ran one.
    bool ServePendingStep();

    // Main thread: serves steps until the worker's body has returned, then joins it. Returns at
    // once when the worker was never started or has already been joined.
    void WaitFor();

    // True once the body has returned (the steps it queued have all run by then).
    bool Finished() const;

    // The worker's kernel thread id (0 until it runs), for its scheduling priority.
    int ThreadId() const { return threadId_.load(); }

  private:
    std::function<void()> wake_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<int> threadId_{0};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* pending_ = nullptr;  // the step the worker waits on
    bool stepDone_ = false;
    bool finished_ = false;
};

}  // namespace kelvane
