// The search run: walks the tree below the search root on a worker thread and lists every
// delete candidate in the host's result list.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "engine/rules.h"
#include "engine/run_host.h"
#include "engine/run_thread.h"
#include "engine/tree_walk.h"
#include "engine/walk_team.h"
#include "platform/directory.h"

namespace kelvane {

// Walking threads of a search unless told otherwise. Measured on two cores and a million
// entries (bench/walk_bench.sh, quiet machine), against the one-thread walk: warm, 2, 3 and 4
// threads took 0.54, 0.46 and 0.56 of its time (0.60 to 0.63 of the floor walker's); cold
// (page cache dropped), 3 took 0.62, 4 0.56 and 8 0.59, 8 and 16 alike; peak memory grows
// with the threads (4: 1.08 times, 8: 1.19). Four is near the best of both, within the
// memory goal.
inline constexpr int DefaultSearchThreads = 4;

struct SearchOptions {
    // Rows, the folder text and the progress reach the host at most once per interval, in
    // batches; 0 hands every event over at once in its own step. The final rows, their order
    // and the counts are the same either way.
    std::chrono::milliseconds refreshInterval{25};
    // Threads that walk: the run's own and threads - 1 more (at most WalkTeam::MaxThreads in
    // all), which walk subfolders the others offer them. Any count gives the same rows,
    // order, notices and progress as 1.
    int threads = DefaultSearchThreads;
};

// One search run. Created on the main thread, started once; the host must outlive it (the
// host waits for it with WaitFor before it goes). Thread: Start, Terminate, WaitFor and
// Finished on the main thread; the walk on the worker, which alone hands rows over; with
// options.threads > 1 the worker also runs a WalkTeam whose threads walk whole subfolders
// and leave their findings for the worker's walk to add in their place, run at the search's
// priority, and end (joined) before the worker's last step, a stop included.
class FFind final : public RunThread {
  public:
    // `wake`: see WorkerThread; empty when the main thread sits in WaitFor.
    FFind(RunHost& host, const DirectoryLister& lister, std::function<void()> wake = {},
          SearchOptions options = {});

    void Start();
    // Waits for a worker that still runs (serving its steps), so it never outlives the
    // members it uses.
    ~FFind() { WaitFor(); }

  private:
    void Execute();
    // The threads that walk with the worker (options_.threads > 1), sharing subfolders of
    // the folder `root` lists, opened from `counted`; null when the worker walks alone.
    std::unique_ptr<WalkTeam> MakeTeam(const DirectoryReader& root,
                                       std::unique_ptr<DirectoryReader> counted);
    // The root's entries, read with `reader` (opened here, null when it cannot be).
    int CountEntries(std::unique_ptr<DirectoryReader>& reader);

    // Worker-side hand-over, batched by time.
    void AdvanceProgress();
    void MaybeFlush();
    void Flush();
    // Hands `found` over one finding a step (every event in its own step).
    void FlushEach(WalkFindings& found);

    // Steps run on the main thread.
    void BeginSearch();
    void StartProgress(int rootEntryCount, const SearchRootIdentity& root);
    void FinishSearch();

    RunHost& host_;
    const DirectoryLister& lister_;
    SearchOptions options_;

    // Copied in BeginSearch, read-only during the walk.
    std::string rootPath_;
    RuleMatcher matcher_;
    std::optional<PriorityClass> priorityClass_ = PriorityClass::Normal;

    // The walk of the search's own thread; its findings wait there to be handed over.
    std::unique_ptr<TreeWalker> walker_;
    int pendingProgress_ = 0;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace kelvane
