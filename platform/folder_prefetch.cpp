#include "platform/folder_prefetch.h"

#include <algorithm>
#include <cerrno>

#include "platform/priority.h"

namespace kelvane {

std::unique_ptr<ListedFolder> ListFolderBelow(const DirectoryLister& lister,
                                              const DirectoryReader& root,
                                              std::string_view relative, const std::string& path,
                                              std::uint64_t inode,
                                              const std::function<bool()>& stop) {
    int error = 0;
    auto reader = lister.OpenBelow(root, relative, path, inode, error);
    if (!reader) {
        auto listed = std::make_unique<ListedFolder>();
        listed->openError = error == 0 ? EIO : error;
        return listed;
    }
    return ListAll(*reader, stop);
}

std::unique_ptr<ListedFolder> ListAll(DirectoryReader& reader, const std::function<bool()>& stop) {
    auto listed = std::make_unique<ListedFolder>();
    listed->device = reader.Device();
    listed->inode = reader.Inode();
    DirEntry entry;
    while (!stop() && reader.Next(entry)) {
        listed->entries.push_back(entry);
    }
    listed->readError = reader.Error();
    return listed;
}

bool ListedReader::Next(DirEntry& entry) {
    if (at_ >= folder_->entries.size()) {
        return false;
    }
    // Copied, not moved: the listing threads read the names of the subfolders.
    entry = folder_->entries[at_];
    ++at_;
    return true;
}

FolderPrefetch::FolderPrefetch(const DirectoryLister& lister, const DirectoryReader& root,
                               std::string rootPath, int threads,
                               std::optional<PriorityClass> priority, std::function<bool()> stop)
    : lister_(lister),
      root_(root),
      rootPath_(std::move(rootPath)),
      stop_(std::move(stop)),
      window_(static_cast<std::size_t>(std::max(threads, 1)) * 4) {
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back([this, priority] { Serve(priority); });
    }
}

FolderPrefetch::~FolderPrefetch() {
    Stop();
}

void FolderPrefetch::Stop() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void FolderPrefetch::Announce(std::string folderPath, const std::vector<DirEntry>& entries,
                              std::vector<std::uint32_t> indexes) {
    auto group = std::make_unique<Group>();
    group->folderPath = std::move(folderPath);
    group->entries = &entries;
    group->jobs.resize(indexes.size());
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        group->jobs[i].index = indexes[i];
    }
    std::unique_lock lock(mutex_);
    groups_.push_back(std::move(group));
    // One thread is woken; it wakes the next if work is left (see Serve).
    const bool wake = idle_ > 0 && !indexes.empty();
    lock.unlock();
    if (wake) {
        work_.notify_one();
    }
}

std::unique_ptr<ListedFolder> FolderPrefetch::Take(std::uint32_t index) {
    std::unique_lock lock(mutex_);
    Group& group = *groups_.back();
    if (group.nextTake >= group.jobs.size() || group.jobs[group.nextTake].index != index) {
        return nullptr;
    }
    Job& job = group.jobs[group.nextTake++];
    if (job.state == JobState::Waiting) {
        // Not begun: the walk lists it itself rather than wait for a thread.
        job.state = JobState::Taken;
        group.nextStart = std::max(group.nextStart, group.nextTake);
        const std::string path = group.folderPath + (*group.entries)[index].name;
        const std::uint64_t inode = (*group.entries)[index].inode;
        lock.unlock();
        return List(path, inode);
    }
    if (job.state != JobState::Done) {
        awaited_ = &job;
        done_.wait(lock, [&job] { return job.state == JobState::Done; });
        awaited_ = nullptr;
    }
    job.state = JobState::Taken;
    const bool wasFull = ahead_-- >= window_;
    const bool wake = wasFull && idle_ > 0;
    lock.unlock();
    if (wake) {
        work_.notify_one();  // room for one more listing ahead
    }
    return std::move(job.listing);
}

void FolderPrefetch::EndGroup() {
    std::unique_lock lock(mutex_);
    Group& group = *groups_.back();
    // Jobs still running finish first: their threads write into the group.
    for (const Job& job : group.jobs) {
        if (job.state == JobState::Running) {
            awaited_ = &job;
            done_.wait(lock, [&job] { return job.state != JobState::Running; });
            awaited_ = nullptr;
        }
    }
    const bool wasFull = ahead_ >= window_;
    for (const Job& job : group.jobs) {
        if (job.state == JobState::Done) {
            --ahead_;
        }
    }
    groups_.pop_back();
    const bool wake = wasFull && ahead_ < window_ && idle_ > 0;
    lock.unlock();
    if (wake) {
        work_.notify_all();
    }
}

FolderPrefetch::Job* FolderPrefetch::NextJob(std::string& path, std::uint64_t& inode) {
    if (ahead_ >= window_) {
        return nullptr;
    }
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        Group& group = **it;
        if (group.nextStart < group.jobs.size()) {
            Job& job = group.jobs[group.nextStart++];
            job.state = JobState::Running;
            ++ahead_;
            const DirEntry& entry = (*group.entries)[job.index];
            path.assign(group.folderPath).append(entry.name);
            inode = entry.inode;
            return &job;
        }
    }
    return nullptr;
}

bool FolderPrefetch::HasWork() const {
    if (ahead_ >= window_) {
        return false;
    }
    return std::any_of(groups_.begin(), groups_.end(), [](const std::unique_ptr<Group>& group) {
        return group->nextStart < group->jobs.size();
    });
}

std::unique_ptr<ListedFolder> FolderPrefetch::List(const std::string& path,
                                                   std::uint64_t inode) const {
    const std::string_view relative = std::string_view(path).substr(rootPath_.size());
    return ListFolderBelow(lister_, root_, relative, path, inode, stop_);
}

void FolderPrefetch::Serve(std::optional<PriorityClass> priority) {
    SetThreadPriorityClass(CurrentThreadId(), priority);
    std::string path;
    std::uint64_t inode = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        ++idle_;
        work_.wait(lock, [&] { return ending_ || (job = NextJob(path, inode)) != nullptr; });
        --idle_;
        if (job == nullptr) {
            return;
        }
        const bool more = idle_ > 0 && HasWork();
        lock.unlock();
        if (more) {
            work_.notify_one();
        }
        auto listing = List(path, inode);
        lock.lock();
        job->listing = std::move(listing);
        job->state = JobState::Done;
        if (awaited_ == job) {
            done_.notify_one();
        }
    }
}

}  // namespace kelvane
