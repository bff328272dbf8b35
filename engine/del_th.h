// The deletion run: plans the ticked rows of the result list into targets and moves each
// target to the trash on a worker thread, pruning the rows each target covers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run_host.h"
#include "platform/trash.h"
#include "platform/worker_thread.h"

namespace kelvane {

// One deletion run; same life and threads as FFind. The host's rows are read in their current
// order when the run starts (the Delete command sorts them by folder first).
class FDel {
  public:
    FDel(RunHost& host, Trash& trash, std::function<void()> wake = {});

    void Start();
    void Terminate() { worker_.Terminate(); }
    bool Terminated() const { return worker_.Terminated(); }
    void WaitFor() { worker_.WaitFor(); }
    bool Finished() const { return worker_.Finished(); }
    bool ServePendingStep() { return worker_.ServePendingStep(); }

  private:
    RunHost& host_;
    Trash& trash_;
    WorkerThread worker_;
    // (to be completed with the run)
};

}  // namespace kelvane
