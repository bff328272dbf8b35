#include "platform/folder_prefetch.h"

#include <algorithm>
#include <cerrno>

#include "platform/priority.h"

namespace kelvane {

// A subfolder listed ahead: Waiting in the heap, Running on a thread, Done and held for the
// walk, then Taken by it, or Dropped.
struct PrefetchJob {
    enum class State { Waiting, Running, Done, Taken, Dropped };
    std::string relative;  // below the root, names joined by '/'
    // The parent folder, still open, to open this one from by its name; null: from the root.
    std::shared_ptr<const DirectoryReader> anchor;
    std::uint64_t inode = 0;
    std::uint32_t index = 0;  // its entry in the parent's listing
    // Its place in the walk's order: the entry index of each folder on the way from the root.
    std::vector<std::uint32_t> order;
    // Under the pool's lock:
    State state = State::Waiting;
    bool dropped = false;  // dropped while Running: the thread lets the listing go
    std::unique_ptr<ListedFolder> listing;
};

std::unique_ptr<ListedFolder> ListAll(DirectoryReader& reader, const std::function<bool()>& stop) {
    auto listed = std::make_unique<ListedFolder>();
    listed->device = reader.Device();
    listed->inode = reader.Inode();
    // Read into place: no entry is copied.
    while (!stop()) {
        listed->entries.emplace_back();
        if (!reader.Next(listed->entries.back())) {
            listed->entries.pop_back();
            break;
        }
    }
    listed->readError = reader.Error();
    return listed;
}

bool ListedReader::Next(DirEntry& entry) {
    if (at_ >= folder_->entries.size()) {
        return false;
    }
    // Moved: the jobs of the subfolders were made with their own paths.
    entry = std::move(folder_->entries[at_]);
    ++at_;
    return true;
}

FolderPrefetch::FolderPrefetch(const DirectoryLister& lister, const DirectoryReader& root,
                               std::string rootPath, int threads,
                               std::optional<PriorityClass> priority, std::function<bool()> stop,
                               std::function<bool(const DirEntry&)> enters)
    : lister_(lister),
      root_(root),
      rootPath_(std::move(rootPath)),
      stop_(std::move(stop)),
      enters_(std::move(enters)),
      window_(std::max<std::size_t>(64, static_cast<std::size_t>(std::max(threads, 1)) * 32)) {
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

namespace {

// Makes the jobs of the subfolders of `folder` (the folder `relative` below the root).
void MakeJobs(ListedFolder& folder, std::string_view relative,
              const std::vector<std::uint32_t>& order,
              const std::function<bool(const DirEntry&)>& enters,
              const std::shared_ptr<const DirectoryReader>& anchor) {
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        const DirEntry& entry = folder.entries[i];
        if (!enters(entry) ||
            relative.size() + 1 + entry.name.size() > FolderPrefetch::MaxRelativePath) {
            continue;
        }
        auto job = std::make_shared<PrefetchJob>();
        job->relative.reserve(relative.size() + 1 + entry.name.size());
        job->relative.append(relative);
        if (!relative.empty()) {
            job->relative.push_back('/');
        }
        job->relative.append(entry.name);
        job->inode = entry.inode;
        job->anchor = anchor;
        job->index = static_cast<std::uint32_t>(i);
        job->order.reserve(order.size() + 1);
        job->order = order;
        job->order.push_back(job->index);
        folder.subfolders.push_back(std::move(job));
    }
}

}  // namespace

bool FolderPrefetch::LaterInWalk(const std::shared_ptr<PrefetchJob>& a,
                                 const std::shared_ptr<PrefetchJob>& b) {
    return std::lexicographical_compare(b->order.begin(), b->order.end(), a->order.begin(),
                                        a->order.end());
}

std::unique_ptr<ListedFolder> FolderPrefetch::List(PrefetchJob& job) const {
    // From the parent by one name where the parent is still open: resolving the whole path
    // from the root again costs as much as the listing of a small folder.
    std::string_view relative = job.relative;
    if (job.anchor) {
        relative.remove_prefix(relative.rfind('/') + 1);
    }
    int error = 0;
    std::unique_ptr<DirectoryReader> reader = lister_.OpenBelow(
        job.anchor ? *job.anchor : root_, relative, rootPath_ + job.relative, job.inode, error);
    job.anchor.reset();
    if (!reader) {
        auto listed = std::make_unique<ListedFolder>();
        listed->openError = error == 0 ? EIO : error;
        return listed;
    }
    auto listed = ListAll(*reader, stop_);
    MakeJobs(*listed, job.relative, job.order, enters_, Anchor(std::move(reader)));
    return listed;
}

std::shared_ptr<const DirectoryReader> FolderPrefetch::Anchor(
    std::unique_ptr<DirectoryReader> reader) const {
    if (anchors_->fetch_add(1) >= MaxAnchors) {
        --*anchors_;
        return nullptr;
    }
    // The count outlives the pool: the last job to let an anchor go may be the walk's.
    return std::shared_ptr<const DirectoryReader>(
        reader.release(), [anchors = anchors_](const DirectoryReader* anchor) {
            delete anchor;
            --*anchors;
        });
}

void FolderPrefetch::Expand(ListedFolder& folder, std::string_view relative) {
    MakeJobs(folder, relative, {}, enters_, nullptr);
    std::unique_lock lock(mutex_);
    const std::size_t wake = std::min(Push(folder), idle_);
    lock.unlock();
    WakeFor(wake);
}

std::size_t FolderPrefetch::Push(ListedFolder& folder) {
    for (const auto& job : folder.subfolders) {
        waiting_.push_back(job);
        std::push_heap(waiting_.begin(), waiting_.end(), LaterInWalk);
    }
    return folder.subfolders.size();
}

void FolderPrefetch::WakeFor(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) {
        work_.notify_one();
    }
}

std::shared_ptr<PrefetchJob> FolderPrefetch::Pop() {
    if (ahead_ >= window_ || entriesAhead_ >= MaxEntriesAhead) {
        full_ = true;
        return nullptr;
    }
    while (!waiting_.empty()) {
        std::pop_heap(waiting_.begin(), waiting_.end(), LaterInWalk);
        std::shared_ptr<PrefetchJob> job = std::move(waiting_.back());
        waiting_.pop_back();
        if (job->state == PrefetchJob::State::Waiting) {
            return job;
        }
    }
    return nullptr;
}

void FolderPrefetch::DropTaken() {
    while (!waiting_.empty() && waiting_.front()->state != PrefetchJob::State::Waiting) {
        std::pop_heap(waiting_.begin(), waiting_.end(), LaterInWalk);
        waiting_.pop_back();
    }
}

bool FolderPrefetch::Release(std::size_t entries) {
    --ahead_;
    entriesAhead_ -= entries;
    // Threads that found no room wake together once a quarter of it is free again, not once
    // per listing taken.
    if (full_ && ahead_ + window_ / 4 <= window_ &&
        entriesAhead_ + MaxEntriesAhead / 4 <= MaxEntriesAhead) {
        full_ = false;
        return idle_ > 0;
    }
    return false;
}

std::shared_ptr<PrefetchJob> FolderPrefetch::JobAt(ListedFolder& parent, std::uint32_t index) {
    auto& jobs = parent.subfolders;
    std::size_t& next = parent.nextSubfolder;
    // Jobs before `index` the walk passed by: nothing needs them.
    std::size_t passed = next;
    while (passed < jobs.size() && jobs[passed]->index < index) {
        ++passed;
    }
    if (passed != next) {
        std::unique_lock lock(mutex_);
        bool wake = false;
        for (; next < passed; ++next) {
            wake = Cancel(jobs[next]) || wake;
        }
        lock.unlock();
        if (wake) {
            work_.notify_all();
        }
    }
    if (next < jobs.size() && jobs[next]->index == index) {
        return jobs[next++];
    }
    return nullptr;
}

std::unique_ptr<ListedFolder> FolderPrefetch::Take(ListedFolder& parent, std::uint32_t index) {
    const std::shared_ptr<PrefetchJob> job = JobAt(parent, index);
    if (!job) {
        return nullptr;
    }
    std::unique_lock lock(mutex_);
    if (job->state == PrefetchJob::State::Waiting) {
        // Not begun: the walk lists it itself rather than wait for a thread.
        job->state = PrefetchJob::State::Taken;
        DropTaken();
        lock.unlock();
        auto listing = List(*job);
        lock.lock();
        const std::size_t wake = std::min(Push(*listing), idle_);
        lock.unlock();
        WakeFor(wake);
        return listing;
    }
    while (job->state == PrefetchJob::State::Running) {
        // While a thread lists it, the walk lists the next folder waiting rather than sleep:
        // waking it costs more than a small folder's listing.
        if (std::shared_ptr<PrefetchJob> other = Pop()) {
            ListAhead(other, lock);
            continue;
        }
        awaited_ = job.get();
        done_.wait(lock, [&job] { return job->state == PrefetchJob::State::Done; });
        awaited_ = nullptr;
    }
    job->state = PrefetchJob::State::Taken;
    const bool wake = Release(job->listing->entries.size());
    auto listing = std::move(job->listing);
    lock.unlock();
    if (wake) {
        work_.notify_all();
    }
    return listing;
}

void FolderPrefetch::Skip(ListedFolder& parent, std::uint32_t index) {
    const std::shared_ptr<PrefetchJob> job = JobAt(parent, index);
    if (!job) {
        return;
    }
    std::unique_lock lock(mutex_);
    const bool wake = Cancel(job);
    lock.unlock();
    if (wake) {
        work_.notify_all();
    }
}

bool FolderPrefetch::Cancel(const std::shared_ptr<PrefetchJob>& first) {
    bool wake = false;
    std::vector<std::shared_ptr<PrefetchJob>> jobs{first};
    while (!jobs.empty()) {
        const std::shared_ptr<PrefetchJob> job = std::move(jobs.back());
        jobs.pop_back();
        switch (job->state) {
            case PrefetchJob::State::Waiting:
                job->anchor.reset();
                job->state = PrefetchJob::State::Dropped;
                break;
            case PrefetchJob::State::Running:
                job->dropped = true;
                break;
            case PrefetchJob::State::Done:
                wake = Release(job->listing->entries.size()) || wake;
                jobs.insert(jobs.end(), job->listing->subfolders.begin(),
                            job->listing->subfolders.end());
                job->listing.reset();
                job->state = PrefetchJob::State::Dropped;
                break;
            case PrefetchJob::State::Taken:
            case PrefetchJob::State::Dropped:
                break;
        }
    }
    DropTaken();
    return wake;
}

void FolderPrefetch::Serve(std::optional<PriorityClass> priority) {
    SetThreadPriorityClass(CurrentThreadId(), priority);
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<PrefetchJob> job;
        ++idle_;
        work_.wait(lock, [&] { return ending_ || (job = Pop()) != nullptr; });
        --idle_;
        if (ending_) {
            return;
        }
        ListAhead(job, lock);
    }
}

void FolderPrefetch::ListAhead(const std::shared_ptr<PrefetchJob>& job,
                               std::unique_lock<std::mutex>& lock) {
    job->state = PrefetchJob::State::Running;
    ++ahead_;
    lock.unlock();
    auto listing = List(*job);
    lock.lock();
    if (job->dropped) {
        job->state = PrefetchJob::State::Dropped;
        const bool wake = Release(0);
        lock.unlock();
        listing.reset();
        if (wake) {
            work_.notify_all();
        }
        lock.lock();
        return;
    }
    // This thread goes on with one of the new jobs itself: others wake for the rest.
    const std::size_t pushed = Push(*listing);
    const std::size_t wake = std::min(pushed > 0 ? pushed - 1 : 0, idle_);
    entriesAhead_ += listing->entries.size();
    job->listing = std::move(listing);
    job->state = PrefetchJob::State::Done;
    if (awaited_ == job.get()) {
        done_.notify_one();
    }
    if (wake > 0) {
        lock.unlock();
        WakeFor(wake);
        lock.lock();
    }
}

}  // namespace kelvane
