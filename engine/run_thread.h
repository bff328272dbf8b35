// What the search and the deletion run share: their worker thread and its control.
#pragma once

#include <functional>

#include "platform/worker_thread.h"

namespace kelvane {

// The worker of one run. Thread: Terminate, WaitFor, Finished and ServePendingStep on the
// main thread (see WorkerThread); Terminated from either.
class RunThread {
  public:
    void Terminate() { worker_.Terminate(); }
    bool Terminated() const { return worker_.Terminated(); }
    void WaitFor() { worker_.WaitFor(); }
    bool Finished() const { return worker_.Finished(); }
    bool ServePendingStep() { return worker_.ServePendingStep(); }

  protected:
    explicit RunThread(std::function<void()> wake) : worker_(std::move(wake)) {}
    // A run's worker uses the members of the run class, which are gone by the time this base
    // is destroyed: each run class waits for its worker in its own destructor.
    ~RunThread() = default;
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    WorkerThread worker_;
};

}  // namespace kelvane
