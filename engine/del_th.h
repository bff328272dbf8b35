// The deletion run: plans the ticked rows of the result list into targets and moves each
// target to the trash on a worker thread, pruning the rows each target covers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/del_plan.h"
#include "engine/prune_index.h"
#include "engine/run_host.h"
#include "engine/run_thread.h"
#include "platform/trash.h"

namespace kelvane {

struct DeletionOptions {
    // Plan and prune with the plain loops (every ticked path against every unticked path,
    // every row against every target) instead of the indexed ones. The results are the same;
    // for comparisons in tests and benchmarks.
    bool plainAlgorithms = false;
    // The probe of the planning's second phase; PathKind (the real file system) when empty.
    PathProbe pathKind;
    // Called on the worker after each target was handed to the trash, with its plan path and
    // the trash's answer (kelvane-scan prints the targets as they go).
    std::function<void(const std::string& planPath, const TrashResult& result)> targetSent;
};

// One deletion run; same life and threads as FFind. The host's rows are read in their current
// order when the run starts (the Delete command sorts them by folder first).
//
// The steps, in order: CollectRows (main thread) takes the plan paths of the ticked and the
// unticked rows and locks the commands; PlanDeletion (worker) turns them into targets;
// ShowTargetTotal (main thread) shows their number; DeleteTargets (worker) prunes each
// target's rows (PruneForTarget, main thread) and then hands the target to the trash (never
// the search root's own folders above it), naming the next targets to the trash in batches
// first so that it can get their records ready together, except a target that TargetRefusal
// refuses: that one keeps its rows and is reported as the trash's refusals are;
// FinishDeletion (main thread) unlocks the commands, sorts the list, shows the row count and
// reports every target the trash refused, once, and where the moved ones went.
//
// Stop is honoured before each row of CollectRows, at the start of the planning and before
// each path of its second phase, before the planning and before the sending, before each
// target, and in PruneForTarget before its scan; a target whose pruning was pending when
// Stop came is still sent, with its rows left in the list. ShowTargetTotal and
// FinishDeletion run after a stop too.
class FDel final : public RunThread {
  public:
    // `wake`: see WorkerThread; empty when the main thread sits in WaitFor. The host and the
    // trash must outlive the run.
    FDel(RunHost& host, Trash& trash, std::function<void()> wake = {},
         DeletionOptions options = {});

    void Start();
    // Waits for a worker that still runs (serving its steps), so it never outlives the
    // members it uses.
    ~FDel() { WaitFor(); }

  private:
    void Execute();
    void PlanDeletion();
    void DeleteTargets();

    // Steps run on the main thread.
    void CollectRows();
    void ShowTargetTotal();
    void PruneForTarget(std::size_t index);
    void FinishDeletion();

    RunHost& host_;
    Trash& trash_;
    DeletionOptions options_;

    // Made during the run and released at its end.
    CollectedPaths collected_;                // TickedPaths, UntickedPaths and the row paths
    SearchRootIdentity root_;                 // of the search that made the rows
    std::vector<std::string> targetPaths_;    // TargetPaths, in deletion order
    std::unique_ptr<PruneIndex> pruneIndex_;  // which rows each target removes
    std::vector<TrashFailure> failures_;      // targets the trash refused, with its reasons
    std::vector<TrashRecord> moved_;          // where each moved target went
    std::string searchRoot_;                  // whose folders above it are never moved
};

}  // namespace kelvane
