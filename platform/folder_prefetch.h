// Listing folders ahead of a walk on a few threads of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory.h"
#include "platform/priority.h"

namespace kelvane {

struct PrefetchJob;

// Every entry of one folder as its reader gave them, "." and ".." first.
struct ListedFolder {
    std::vector<DirEntry> entries;
    int openError = 0;  // the errno of the open that failed (then there are no entries)
    int readError = 0;  // the reader's Error() after its last entry
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Set by a FolderPrefetch: the subfolders it lists ahead, in entry order, and how many of
    // them the walk has taken or skipped.
    std::vector<std::shared_ptr<PrefetchJob>> subfolders;
    std::size_t nextSubfolder = 0;
};

// Reads `reader` to its end, or until `stop` says so (then the listing is cut short).
std::unique_ptr<ListedFolder> ListAll(DirectoryReader& reader, const std::function<bool()>& stop);

// Reads a ListedFolder as a folder being listed; each entry is handed out once (moved).
// Thread: one at a time.
class ListedReader final : public DirectoryReader {
  public:
    explicit ListedReader(std::unique_ptr<ListedFolder> folder) : folder_(std::move(folder)) {}
    bool Next(DirEntry& entry) override;
    int Error() const override { return at_ < folder_->entries.size() ? 0 : folder_->readError; }
    std::uint64_t Device() const override { return folder_->device; }
    std::uint64_t Inode() const override { return folder_->inode; }
    ListedFolder& Folder() { return *folder_; }
    // The index of the entry the last Next gave is At() - 1.
    std::size_t At() const { return at_; }

  private:
    std::unique_ptr<ListedFolder> folder_;
    std::size_t at_ = 0;
};

// Lists, on `threads` threads of its own, the folders a depth-first walk is going to enter,
// whole subtrees ahead of it, so that the walk finds them listed when it gets there and the
// disk has several requests to serve at once. The walk keeps its own order and does all the
// rest itself.
//
// Each folder listed (by a thread, or by the walk through Expand or Take) gets a job for each
// subfolder the walk will enter, and the threads take the waiting jobs first in the walk's own
// order (the subtree of a folder before its next sibling), so what is listed ahead is what the
// walk needs next. A job opens its folder by name from its parent, which stays open while
// the job waits (up to MaxAnchors folders; beyond that from the root). The walk takes each
// listing when it enters the folder (Take): one that no thread has begun yet it lists itself,
// so it never waits for a thread that has not started, and while a thread is still listing
// the one it needs, it lists the next waiting one rather than sleep. At most `window`
// listings, of about MaxEntriesAhead entries in all, are made ahead of the walk.
//
// Thread: construction, Expand, Take, Skip, Stop and destruction on the walking thread; the
// listing threads are the object's own and end in Stop or the destructor, which must come
// before the listings the walk holds go. `lister` and `root` must outlive the object.
class FolderPrefetch {
  public:
    // `rootPath` ends in '/'; `priority` runs each thread with SetThreadPriorityClass.
    // `stop` is asked between entries (it must be callable from any thread). `enters` tells
    // which entries of a listing are subfolders the walk enters (thread: any).
    FolderPrefetch(const DirectoryLister& lister, const DirectoryReader& root, std::string rootPath,
                   int threads, std::optional<PriorityClass> priority, std::function<bool()> stop,
                   std::function<bool(const DirEntry&)> enters);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // Gives the threads the subfolders of `folder`, the listing of the folder `relative` below
    // the root ("" for the root, else names joined by '/'), which the walk made itself.
    void Expand(ListedFolder& folder, std::string_view relative);
    // The listing of the subfolder at entry `index` of `parent` (a listing from Expand or
    // Take), or null when the walk lists it otherwise (not entered, or its path too long).
    // Entries must be asked in rising order. Waits while a thread is still listing it.
    std::unique_ptr<ListedFolder> Take(ListedFolder& parent, std::uint32_t index);
    // The walk does not take the subfolder at entry `index` of `parent`: nothing below it is
    // listed any more (what is listed is dropped).
    void Skip(ListedFolder& parent, std::uint32_t index);
    // Ends the threads (a listing under way is cut short).
    void Stop();

    // The longest path below the root that is listed ahead (longer ones are left to the
    // walk, which reaches them from an open ancestor).
    static constexpr std::size_t MaxRelativePath = 3072;
    // Listings made ahead hold at most about this many entries (a thread begins no listing
    // beyond it), so that a few huge folders do not make the walk's memory grow.
    static constexpr std::size_t MaxEntriesAhead = 16384;

  private:
    // The job for entry `index` of `parent`, or null; moves the parent's cursor past it
    // (dropping any job passed by).
    std::shared_ptr<PrefetchJob> JobAt(ListedFolder& parent, std::uint32_t index);
    // Lists a job's folder and makes the jobs of its subfolders (not yet waiting).
    std::unique_ptr<ListedFolder> List(PrefetchJob& job) const;
    // A listed folder's reader kept open for its subfolders to be opened from, while fewer
    // than MaxAnchors are; else null.
    std::shared_ptr<const DirectoryReader> Anchor(std::unique_ptr<DirectoryReader> reader) const;
    // Whether `a` comes after `b` in the walk's order (the heap's order).
    static bool LaterInWalk(const std::shared_ptr<PrefetchJob>& a,
                            const std::shared_ptr<PrefetchJob>& b);
    // Puts the subfolders of `folder` among the waiting jobs; under the lock.
    // Returns how many were put.
    std::size_t Push(ListedFolder& folder);
    // Wakes `threads` idle threads.
    void WakeFor(std::size_t threads);
    // Takes the jobs that no longer wait off the top of the heap (the walk takes the first
    // waiting job itself, so those it took do not pile up); under the lock.
    void DropTaken();
    // The next job to begin, or null; under the lock.
    std::shared_ptr<PrefetchJob> Pop();
    // Drops a job and whatever is listed below it; under the lock. Whether idle threads
    // should wake (see Release).
    bool Cancel(const std::shared_ptr<PrefetchJob>& job);
    // One listing ahead, of `entries` entries (0 while it is being made), taken or dropped;
    // under the lock. Whether idle threads should wake.
    bool Release(std::size_t entries);
    // Lists a job taken from the waiting ones ahead of the walk and hands the listing to it (the
    // lock is let go meanwhile).
    void ListAhead(const std::shared_ptr<PrefetchJob>& job, std::unique_lock<std::mutex>& lock);
    void Serve(std::optional<PriorityClass> priority);

    const DirectoryLister& lister_;
    const DirectoryReader& root_;
    const std::string rootPath_;
    const std::function<bool()> stop_;
    const std::function<bool(const DirEntry&)> enters_;
    const std::size_t window_;
    // Folders held open as anchors (a job still waiting holds its parent open).
    static constexpr int MaxAnchors = 256;
    const std::shared_ptr<std::atomic<int>> anchors_ = std::make_shared<std::atomic<int>>(0);

    std::mutex mutex_;
    std::condition_variable work_;  // a job to begin, or the end
    std::condition_variable done_;  // a listing the walk waits for finished
    // The jobs waiting for a thread, a heap with the first in the walk's order on top; a job
    // the walk took or dropped meanwhile stays in it until it comes up.
    std::vector<std::shared_ptr<PrefetchJob>> waiting_;
    std::size_t ahead_ = 0;         // listings begun by the threads and not yet taken or dropped
    std::size_t entriesAhead_ = 0;  // the entries of those that are made
    bool ending_ = false;
    // Waking a thread costs more than listing a small folder: a thread is woken only when
    // something waits. The job the walk waits for, and the threads waiting for work.
    const PrefetchJob* awaited_ = nullptr;
    std::size_t idle_ = 0;
    bool full_ = false;  // a thread found no room ahead and waits for it
    std::vector<std::thread> threads_;
};

}  // namespace kelvane
