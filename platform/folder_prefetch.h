// Listing folders ahead of a walk on a few threads of their own.
#pragma once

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

// Every entry of one folder as its reader gave them, "." and ".." first.
struct ListedFolder {
    std::vector<DirEntry> entries;
    int openError = 0;  // the errno of the open that failed (then there are no entries)
    int readError = 0;  // the reader's Error() after its last entry
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Reads `reader` to its end, or until `stop` says so (then the listing is cut short).
std::unique_ptr<ListedFolder> ListAll(DirectoryReader& reader, const std::function<bool()>& stop);

// Lists the folder `relative` below the root `root` (see DirectoryLister::OpenBelow) to its
// end as ListAll does; a folder that cannot be opened gives its errno in `openError`.
// Thread: any.
std::unique_ptr<ListedFolder> ListFolderBelow(const DirectoryLister& lister,
                                              const DirectoryReader& root,
                                              std::string_view relative, const std::string& path,
                                              std::uint64_t inode,
                                              const std::function<bool()>& stop);

// Reads a ListedFolder as a folder being listed. Thread: one at a time.
class ListedReader final : public DirectoryReader {
  public:
    explicit ListedReader(std::unique_ptr<ListedFolder> folder) : folder_(std::move(folder)) {}
    bool Next(DirEntry& entry) override;
    int Error() const override { return at_ < folder_->entries.size() ? 0 : folder_->readError; }
    std::uint64_t Device() const override { return folder_->device; }
    std::uint64_t Inode() const override { return folder_->inode; }
    // The entries; the index of the entry the last Next gave is At() - 1.
    const std::vector<DirEntry>& Entries() const { return folder_->entries; }
    std::size_t At() const { return at_; }

  private:
    std::unique_ptr<ListedFolder> folder_;
    std::size_t at_ = 0;
};

// Lists, on `threads` threads of its own, the subfolders a walk is going to enter, nearest
// first, so that the walk finds them listed when it gets there and the disk has several
// requests to serve at once. The walk keeps its own order and does all the rest itself.
//
// The walk announces, for each folder it enters from a listing, the subfolders it will
// enter (a group, in entry order); a group announced later is needed sooner, as the walk
// goes depth first. It takes each announced subfolder's listing in that order (Take), and
// ends the group when it leaves the folder. A listing nobody has begun yet when the walk
// needs it is made by the walk itself, so the walk never waits for a thread that has not
// started its work. At most `window` listings are made ahead of the walk.
//
// Thread: construction, Announce, Take, EndGroup, Stop and destruction on the walking thread;
// the listing threads are the object's own and end in Stop or the destructor. `lister` and
// `root` must outlive the object.
class FolderPrefetch {
  public:
    // `rootPath` ends in '/'; `priority` runs each thread with SetThreadPriorityClass.
    // `stop` is asked between entries (it must be callable from any thread).
    FolderPrefetch(const DirectoryLister& lister, const DirectoryReader& root, std::string rootPath,
                   int threads, std::optional<PriorityClass> priority, std::function<bool()> stop);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // A new group: the entries `indexes` (ascending) of `entries`, the listing of the folder
    // `folderPath` (ending in '/'), which stays valid until EndGroup.
    void Announce(std::string folderPath, const std::vector<DirEntry>& entries,
                  std::vector<std::uint32_t> indexes);
    // The listing of entry `index` of the newest group, or null when that entry was not
    // announced. Waits while a thread is still listing it.
    std::unique_ptr<ListedFolder> Take(std::uint32_t index);
    // Ends the newest group (whatever of it was not taken is dropped).
    void EndGroup();
    // Ends the threads (a listing under way is cut short).
    void Stop();

    // The longest path below the root that is listed ahead (longer ones are left to the
    // walk, which reaches them from an open ancestor).
    static constexpr std::size_t MaxRelativePath = 3072;

  private:
    enum class JobState { Waiting, Running, Done, Taken };
    struct Job {
        std::uint32_t index = 0;
        JobState state = JobState::Waiting;
        std::unique_ptr<ListedFolder> listing;
    };
    struct Group {
        std::string folderPath;
        const std::vector<DirEntry>* entries = nullptr;
        std::vector<Job> jobs;
        std::size_t nextStart = 0;  // jobs before it are begun or taken
        std::size_t nextTake = 0;
    };

    void Serve(std::optional<PriorityClass> priority);
    // The next job to begin (newest group first), or null; under the lock.
    Job* NextJob(std::string& path, std::uint64_t& inode);
    // Whether a job could begin now; under the lock.
    bool HasWork() const;
    std::unique_ptr<ListedFolder> List(const std::string& path, std::uint64_t inode) const;

    const DirectoryLister& lister_;
    const DirectoryReader& root_;
    const std::string rootPath_;
    const std::function<bool()> stop_;
    const std::size_t window_;

    std::mutex mutex_;
    std::condition_variable work_;  // a job to begin, or the end
    std::condition_variable done_;  // a listing finished
    std::vector<std::unique_ptr<Group>> groups_;
    std::size_t ahead_ = 0;  // listings begun by the threads and not yet taken
    bool ending_ = false;
    // Waking a thread costs more than listing a small folder: a thread is woken only when
    // something waits. The job the walk waits for, and the threads waiting for work.
    const Job* awaited_ = nullptr;
    int idle_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace kelvane
