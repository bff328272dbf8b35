#include "platform/folder_prefetch.h"

#include <sys/syscall.h>
#include <unistd.h>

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
                               std::string rootPath, int threads, int priority,
                               std::function<bool()> stop)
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
    {
        std::lock_guard lock(mutex_);
        groups_.push_back(std::move(group));
    }
    if (!indexes.empty()) {
        work_.notify_all();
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
    done_.wait(lock, [&job] { return job.state == JobState::Done; });
    job.state = JobState::Taken;
    --ahead_;
    lock.unlock();
    work_.notify_one();  // room for one more listing ahead
    return std::move(job.listing);
}

void FolderPrefetch::EndGroup() {
    std::unique_lock lock(mutex_);
    Group& group = *groups_.back();
    // Jobs still running finish first: their threads write into the group.
    done_.wait(lock, [&group] {
        return std::none_of(group.jobs.begin(), group.jobs.end(),
                            [](const Job& job) { return job.state == JobState::Running; });
    });
    for (const Job& job : group.jobs) {
        if (job.state == JobState::Done) {
            --ahead_;
        }
    }
    groups_.pop_back();
    lock.unlock();
    work_.notify_all();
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

std::unique_ptr<ListedFolder> FolderPrefetch::List(const std::string& path,
                                                   std::uint64_t inode) const {
    const std::string_view relative = std::string_view(path).substr(rootPath_.size());
    return ListFolderBelow(lister_, root_, relative, path, inode, stop_);
}

void FolderPrefetch::Serve(int priority) {
    SetThreadPriorityClass(static_cast<int>(syscall(SYS_gettid)), priority);
    std::string path;
    std::uint64_t inode = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        Job* job = nullptr;
        work_.wait(lock, [&] { return ending_ || (job = NextJob(path, inode)) != nullptr; });
        if (job == nullptr) {
            return;
        }
        lock.unlock();
        auto listing = List(path, inode);
        lock.lock();
        job->listing = std::move(listing);
        job->state = JobState::Done;
        done_.notify_all();
    }
}

}  // namespace kelvane
