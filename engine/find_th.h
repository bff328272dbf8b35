// The search run: walks the tree below the search root on a worker thread and lists every
// delete candidate in the host's result list.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/rows.h"
#include "engine/rules.h"
#include "engine/run_host.h"
#include "engine/run_thread.h"
#include "platform/directory.h"

namespace kelvane {

// The kept count of a folder whose walk was stopped or could not list it: above 1, so its
// parent counts it as content that stays instead of listing it.
inline constexpr int KeptWhole = 100;

struct SearchOptions {
    // Rows, the folder text and the progress reach the host at most once per interval, in
    // batches; 0 hands every event over at once in its own step. The final rows, their order
    // and the counts are the same either way.
    std::chrono::milliseconds refreshInterval{25};
};

// One search run. Created on the main thread, started once; the host must outlive it (the
// host waits for it with WaitFor before it goes). Thread: Start, Terminate, WaitFor and
// Finished on the main thread; the walk on the worker.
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
    // Walks the folder `path` (the root when `parent` is null, else the subfolder `name` of
    // the folder `parent` lists) and returns its kept count. `path` is the walk's work
    // buffer: it holds the folder's path again when this returns.
    int ScanDirectory(std::string& path, const DirectoryReader* parent, const std::string& name);
    void PostCandidate(const std::string& path, bool isDirectory, int match, DeleteReason reason);
    int CountEntries();

    // Worker-side hand-over, batched by time.
    void ShowFolder(const std::string& folder);
    void AdvanceProgress();
    void MaybeFlush();
    void Flush();

    // Steps run on the main thread.
    void BeginSearch();
    void StartProgress(int rootEntryCount);
    void FinishSearch();

    RunHost& host_;
    const DirectoryLister& lister_;
    SearchOptions options_;

    // Copied in BeginSearch, read-only during the walk.
    std::string rootPath_;
    RuleMatcher matcher_;
    int priorityClass_ = 32;

    // Found on the worker and not yet handed over.
    std::vector<DeleteCandidate> pendingRows_;
    std::vector<ReadFailure> pendingFailures_;
    std::string pendingFolder_;
    bool folderPending_ = false;
    int pendingProgress_ = 0;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace kelvane
