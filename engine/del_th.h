// The deletion run: plans the ticked rows of the result list into targets and moves each
// target to the trash on a worker thread, pruning the rows each target covers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/del_plan.h"
#include "engine/prune_index.h"
#include "engine/run_host.h"
#include "engine/run_thread.h"
#include "platform/entry_recheck.h"
#include "platform/trash.h"

namespace kelvane {

// What a deletion run plans and prunes with: the fast algorithms, unless a test or benchmark
// puts others with the same results in their place to compare them.
struct DeletionAlgorithms {
    // The plan's first phase.
    OverlapDrop dropOverlapping = DropOverlapping;
    // Which rows each target covers, made on the worker from the row path of every row (in
    // list order) and the targets (in deletion order).
    std::unique_ptr<TargetRows> (*targetRows)(const std::vector<std::string>& rowPaths,
                                              const std::vector<std::string>& targets) =
        IndexTargetRows;
};

struct DeletionOptions {
    DeletionAlgorithms algorithms;
    // Called on the worker after each target was handed to the trash, with its plan path and
    // the trash's answer (kelvane-scan prints the targets as they go).
    std::function<void(const std::string& planPath, const TrashResult& result)> targetSent;
    // A journal written ahead (DeletionJournalWriter). Called on the worker: `batchReserved`
    // once the trash has got the records of the next batch ready and before the batch's
    // first move, with where each target of it would go and the identity it must have then;
    // `targetMoved` after each move, with where the target went. So however the run ends,
    // what moved is known and what was reserved in vain can be found.
    std::function<void(const std::vector<TrashRecord>& reserved)> batchReserved;
    std::function<void(const TrashRecord& moved)> targetMoved;
    // Called on the worker before each target is checked and moved, with its plan path (tests
    // change the tree there, as another program might between the search and the deletion).
    std::function<void(const std::string& planPath)> beforeMove;
    // How long the outcomes of moved and refused targets gather on the worker before they are
    // shown together on the main thread; zero shows each target on its own. One hand-over per
    // target would cost a repaint of the window per target.
    std::chrono::milliseconds refreshInterval{25};
};

// Moves the entry at `item` (an absolute path below the held search root) to the trash through
// its parent's descriptor, only when it is still the entry the search recorded (`recorded`);
// otherwise nothing moves and the result says what changed. The entry is compared once more
// right after its rename into the trash (Trash::MoveCheckedEntryToTrash): one swapped in
// between the check and the rename goes back and is reported as changed. `searchRoot`: as for
// Trash::MoveEntryToTrash. Thread: the caller's.
TrashResult MoveIfUnchanged(Trash& trash, const HeldSearchRoot& root, const std::string& item,
                            const EntryIdentity& recorded, const std::string& searchRoot);

// What ﾌｧｲﾙ削除 does with one row of a list whose rows the search `root` made: the same
// refusals and the same re-check as a deletion run's target, then the move.
TrashResult MoveRowIfUnchanged(Trash& trash, const DeleteCandidate& row,
                               const SearchRootIdentity& root);

// The line a deletion run that moved something ends with, in the status bar's message panel:
// "N 件をごみ箱に移動しました（合計 X）", X the bytes that went as the preview shows them
// (BytesText), and "、M 件は残りました" when `stayed` is above 0.
std::string TrashedText(std::size_t moved, std::uint64_t bytes, std::size_t stayed);

// One deletion run; same life and threads as FFind. The host's rows are read in their current
// order when the run starts (the Delete command sorts them by folder first).
//
// The steps, in order: TakeRows (main thread) takes the plan paths of the ticked and the
// unticked rows (of a list over 10,000 rows, a copy, whose paths CollectCopiedRows then takes
// on the worker) and locks the commands; PlanDeletion (worker) turns them into targets;
// ShowTargetTotal (main thread) shows their number; DeleteTargets (worker) takes the targets
// in order, naming the next ones to the trash in batches first so that it can get their
// records ready together. Each target is re-checked from the search root held open (see
// HeldSearchRoot) and moved through its parent's descriptor only when it is still the entry
// the search listed; then its rows leave the list (PruneForTarget, main thread; the outcomes
// of the targets handled within one refresh interval are shown together). A target
// that TargetRefusal refuses, that changed since the search, or that the trash refuses does
// not move and keeps its rows, unticked (KeepTargetRows, main thread), so the list never hides
// what is still on disk. FinishDeletion (main thread) unlocks the commands, sorts the list,
// shows the row count and reports every target that stayed, once, with what changed or why
// the trash refused it, and where the moved ones went, each with the rows it took out of the
// list; the status text then says how many went to the trash and how many stayed.
//
// Stop is honoured before each row collected, at the start of the planning and before
// each path of its second phase, before the planning and before the sending, and before each
// target. A target whose move had begun goes. The pruning never honours Stop: the outcomes
// gathered when Stop comes are handed over all the same, and every target that moved, the
// one moving when Stop came included, has its rows removed before the run ends, so no row
// is left of an entry that is in the trash. ShowTargetTotal and FinishDeletion run after a
// stop too.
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
    // Takes the plan paths of `rows` into collected_, calling show(i) a few hundred times.
    template <typename Rows, typename Show>
    void CollectFrom(const Rows& rows, const Show& show);
    void CollectCopiedRows();
    void PlanDeletion();
    void DeleteTargets();

    // Steps run on the main thread.
    void TakeRows();
    void ShowTargetTotal();
    // Worker: shows the gathered outcomes on the main thread (ShowOutcomes) when the refresh
    // interval has passed since the last time, or now with `now`.
    void HandOverOutcomes(bool now);
    void ShowOutcomes();
    void PruneForTarget(std::size_t index);
    void KeepTargetRows(std::size_t index);
    void ShowTargetDone(std::size_t index);
    TrashResult MoveTarget(std::size_t index, const HeldSearchRoot& held);
    // Hands the records the trash got ready for the targets from `first` on to
    // DeletionOptions::batchReserved, each with the identity its target must have.
    void ReportReserved(std::size_t first);
    void FinishDeletion();

    RunHost& host_;
    Trash& trash_;
    DeletionOptions options_;

    // Made during the run and released at its end.
    std::vector<DeleteCandidate> rows_;      // a long list's rows as the run began, until collected
    CollectedPaths collected_;               // TickedPaths, UntickedPaths and the row paths
    SearchRootIdentity root_;                // of the search that made the rows
    std::vector<std::string> targetPaths_;   // TargetPaths, in deletion order
    std::vector<EntryIdentity> identities_;  // what the search recorded of each target
    std::unique_ptr<TargetRows> targetRows_;  // which rows each target covers
    std::vector<TrashFailure> failures_;      // targets that stayed, with the reasons
    std::vector<TrashRecord> moved_;          // where each moved target went
    std::vector<std::size_t> movedTargets_;   // the target of each record of moved_
    std::size_t movedCount_ = 0;              // targets moved, with a record or without
    std::uint64_t movedBytes_ = 0;            // their bytes, as their rows say
    // By target: the rows its pruning took out of the list.
    std::unordered_map<std::size_t, MovedRows> prunedRows_;
    std::string searchRoot_;  // whose folders above it are never moved

    // What became of each target since the last hand-over, in deletion order.
    struct TargetOutcome {
        std::size_t index = 0;
        bool moved = false;
    };
    std::vector<TargetOutcome> outcomes_;
    std::chrono::steady_clock::time_point lastHandOver_;
};

}  // namespace kelvane
