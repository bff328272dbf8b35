// The search run: walks the tree below the search root on a worker thread and lists every
// delete candidate in the host's result list.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/rows.h"
#include "engine/rules.h"
#include "engine/run_host.h"
#include "engine/run_thread.h"
#include "platform/directory.h"
#include "platform/folder_prefetch.h"

namespace kelvane {

// The kept count of a folder: what the walk found in it that stays, and so whether the
// folder itself is listed. Each entry of the folder adds, as the walk reaches it:
//   - 0 for an entry that is listed ticked: an empty file, a forced file or forced folder
//     (an XDEL rule), a subfolder whose own count ended at 0 or 1 (an empty directory);
//   - 1 for an entry that is listed unticked (a NODEL rule on an empty file or on a subfolder
//     listed as above), and 1 for any other entry that is not a folder (a file with content,
//     a link, a device), which is not listed at its turn;
//   - a subfolder's own count when that is above 1 (it stays, and so does this folder);
//   - KeptWhole for content never looked into: a hidden entry (a name beginning with '.'),
//     a subfolder that cannot be opened, and an entry on another device (a mount point).
// When the folder's listing ends: a listing that failed part way makes the count KeptWhole
// whatever it was. Otherwise, at a count of exactly 1 where that 1 is a file with content and
// was the listing's last entry, the file is listed as a lone file (and with a NODEL rule on
// it, unticked, which adds 1 more). So a count of 0 or 1 means the folder is listable: its
// parent lists it as an empty directory (the search root itself is never listed); above 1 it
// stays, and counts for its parent as above. A stopped walk finishes no folder: no folder
// still open when Stop came, nor any above it, is ever listed, and their counts are dropped.
inline constexpr int KeptWhole = 100;

// Walking threads of a search unless told otherwise: the walk and two listing threads.
// Measured on two cores and a million entries (bench/walk_bench.sh, quiet machine): warm, 3
// threads took 0.89 of one thread's time, and 2 took 0.92 of the time of 3, 4 the same, 8
// 1.20 of it; cold, 3 took 0.75 of one thread's time, and 2 took 1.06 of the time of 3, 8
// about 0.93 of it. Three is near the best of both.
inline constexpr int DefaultSearchThreads = 3;

struct SearchOptions {
    // Rows, the folder text and the progress reach the host at most once per interval, in
    // batches; 0 hands every event over at once in its own step. The final rows, their order
    // and the counts are the same either way.
    std::chrono::milliseconds refreshInterval{25};
    // Threads that walk: the run's own, which finds the rows, and threads - 1 more that list
    // the folders it is about to enter. Any count gives the same rows, order, notices and
    // progress as 1.
    int threads = DefaultSearchThreads;
};

// One search run. Created on the main thread, started once; the host must outlive it (the
// host waits for it with WaitFor before it goes). Thread: Start, Terminate, WaitFor and
// Finished on the main thread; the walk on the worker, which alone makes rows and hands them
// over; with options.threads > 1 the worker also runs a FolderPrefetch whose threads only
// list folders, run at the search's priority, and end (joined) before the worker's last
// step, a stop included.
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
    struct Frame;

    void Execute();
    // Walks the tree below the root, one folder frame at a time (no recursion: the depth is
    // limited by memory only).
    void Walk(std::unique_ptr<DirectoryReader> root);
    void WalkFrames(std::vector<Frame>& frames);
    // One entry of the folder on top of the walk; may push a frame for a subfolder.
    void ScanEntry(std::vector<Frame>& frames, const DirEntry& entry);
    void ScanSubfolder(std::vector<Frame>& frames, const DirEntry& entry, RuleMatch match);
    void ScanForcedFolder(Frame& frame, const DirEntry& entry, RuleMatch match);
    // Lists the root ahead and starts the threads that list the folders below it (threads > 1).
    bool StartPrefetch(Frame& root);
    // Opens the subfolder `entry` of `frame` (path_ names it): the listing made ahead where
    // there is one, else opened from the folder's reader, or for a folder listed ahead (which
    // holds no descriptor) from the folder opened again, into `anchor`.
    std::unique_ptr<DirectoryReader> OpenChild(Frame& frame, const DirEntry& entry,
                                               std::unique_ptr<DirectoryReader>& anchor,
                                               int& error);
    std::unique_ptr<DirectoryReader> OpenLive(Frame& frame, const DirEntry& entry,
                                              std::unique_ptr<DirectoryReader>& anchor, int& error);
    // The path of the folder of `frame` as the user sees it (the root as it was given).
    std::string FolderPath(const Frame& frame) const;
    // The folder on top ended: lists its lone file, if it has one, and returns its kept count
    // (see KeptWhole).
    int FinishFolder(Frame& frame);
    // Hands a finished subfolder's outcome to its parent: lists it when `kept` is 0 or 1,
    // else adds `kept` to the parent's count.
    void SubfolderDone(Frame& parent, Frame& child, int kept);
    void OtherDevice(Frame& frame, const DirEntry& entry);
    void PostCandidate(Frame& frame, std::string_view name, RuleMatch match, DeleteReason reason,
                       const EntryIdentity& identity);
    int CountEntries();

    // Worker-side hand-over, batched by time.
    void ShowFolder(const std::string& folder);
    void AdvanceProgress();
    void MaybeFlush();
    void Flush();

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

    // The walk's work buffer: the path of the folder on top, then an entry's name.
    std::string path_;
    RowWriter writer_;

    // With more than one thread: the root, open for the listing threads, and those threads.
    std::unique_ptr<DirectoryReader> rootReader_;
    std::unique_ptr<FolderPrefetch> prefetch_;
    std::size_t rootLength_ = 0;  // of the root's path in path_, with its '/'

    // Found on the worker and not yet handed over.
    std::vector<DeleteCandidate> pendingRows_;
    std::vector<ReadFailure> pendingFailures_;
    std::string pendingFolder_;
    bool folderPending_ = false;
    int pendingProgress_ = 0;
    std::chrono::steady_clock::time_point lastFlush_{};
};

}  // namespace kelvane
