/*
 * Runs a body on its own thread and passes its steps to the main thread through a single slot. One
 * mutex guards the slot and both flags, and one condition variable announces their changes to
 * either side. Synchronize fills the slot and waits; ServePendingStep empties it, runs the step
 * and releases the worker.
 */
#include "platform/worker_thread.h"

#include "platform/priority.h"

namespace kelvane {

WorkerThread::WorkerThread(std::function<void()> wake) : wake_(std::move(wake)) {}

WorkerThread::~WorkerThread() {
    WaitFor();
}

void WorkerThread::Start(std::function<void()> body) {
    thread_ = std::thread([this, body = std::move(body)] {
        threadId_.store(CurrentThreadId());
        body();
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        if (wake_) {
            wake_();
        }
    });
}

void WorkerThread::Synchronize(const std::function<void()>& step) {
    {
        std::lock_guard lock(mutex_);
        // Only the address is stored; the step stays alive because this call does not return
        // before it has run.
        pending_ = &step;
        stepDone_ = false;
    }
    changed_.notify_all();
    if (wake_) {
        wake_();
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stepDone_; });
}

bool WorkerThread::ServePendingStep() {
    const std::function<void()>* step = nullptr;
    {
        std::lock_guard lock(mutex_);
        step = pending_;
        // Emptied before the step runs, so it runs once. The lock is dropped first, so the step
        // itself may call Finished.
        pending_ = nullptr;
    }
    if (step == nullptr) {
        return false;
    }
    (*step)();
    {
        std::lock_guard lock(mutex_);
        stepDone_ = true;
    }
    changed_.notify_all();
    return true;
}

void WorkerThread::WaitFor() {
    if (!thread_.joinable()) {
        return;
    }
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_ != nullptr || finished_; });
            if (pending_ == nullptr && finished_) {
                break;
            }
        }
        ServePendingStep();
    }
    thread_.join();
}

bool WorkerThread::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace kelvane
