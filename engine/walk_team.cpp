/*
 * Splits one search's walk over threads by work stealing. A walk puts its subfolders on its
 * member's list with Offer; an idle or waiting member removes one with Take and fills it in with
 * Walk; the offering walk learns of it through Claim and blocks in Await until it is done. Each
 * member's mutex guards its offers, endsMutex_ guards the done flags, and idleMutex_ serves only
 * sleeping and ending. No function here holds two of these locks at once.
 */
#include "engine/walk_team.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>

namespace kelvane {

namespace {

// A walk alone: nothing offered, so nothing to claim or wait for.
class WalkAloneShare final : public WalkShare {
  public:
    bool Offers() const override { return false; }
    void Offer(OfferedSubfolders&) override {}
    void Withdraw(OfferedSubfolders&) override {}
    std::shared_ptr<TakenSubtree> Claim(OfferedSubfolders&, std::size_t) override {
        return nullptr;
    }
    // Claim here returns null every time, so a walk alone has nothing to pass to this.
    bool Await(TakenSubtree&) override { return true; }
};

// An idle thread looks for work again this often even when not woken (a wake-up may come
// just before it sleeps), and a waiting walk checks for a stop this often.
constexpr std::chrono::milliseconds kIdleCheck{2};
constexpr std::chrono::milliseconds kStopCheck{10};

}  // namespace

WalkShare& WalkAlone() {
    static WalkAloneShare alone;
    return alone;
}

WalkTeam::WalkTeam(const DirectoryLister& lister, std::unique_ptr<DirectoryReader> root,
                   const RuleMatcher& matcher, std::string rootPath, int threads,
                   std::optional<PriorityClass> priority, std::function<bool()> stop,
                   bool everyVisit)
    : lister_(lister),
      root_(std::move(root)),
      matcher_(matcher),
      rootPath_(std::move(rootPath)),
      stop_(std::move(stop)),
      everyVisit_(everyVisit),
      priority_(priority) {
    // A request for 0 threads gives one member and starts no thread; 40 gives 16 members and 15
    // threads.
    const int count = std::clamp(threads, 1, MaxThreads);
    for (int i = 0; i < count; ++i) {
        members_.push_back(std::make_unique<Member>(*this, i));
    }
    // Started only once every member exists, because Take goes through members_ without a lock on
    // the vector itself.
    for (int i = 1; i < count; ++i) {
        threads_.emplace_back([this, i] { Serve(i); });
    }
}

WalkTeam::~WalkTeam() {
    {
        // Set under the lock so that it cannot fall between a server's check of ending_ and its
        // sleep, where the wake-up would be lost.
        std::lock_guard lock(idleMutex_);
        ending_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

// The list keeps a pointer to `offered`, so it must stay where it is until Withdraw. Its counters
// are reset before the push, since other threads can take from it as soon as the lock is released.
void WalkTeam::Offer(int member, OfferedSubfolders& offered) {
    offered.next = 0;
    offered.end = offered.indexes.size();
    offered.taken.clear();
    {
        std::lock_guard lock(members_[member]->mutex);
        members_[member]->offers.push_back(&offered);
    }
    offered.open = true;
    if (idle_.load(std::memory_order_relaxed) > 0) {
        work_.notify_one();
    }
}

void WalkTeam::Withdraw(int member, OfferedSubfolders& offered) {
    if (!offered.open) {
        return;
    }
    offered.open = false;
    Member& m = *members_[member];
    std::lock_guard lock(m.mutex);
    // On top unless a walk ended with offers still open (each walk withdraws its own as it
    // leaves their folders, deepest first).
    const auto it = std::find(m.offers.rbegin(), m.offers.rend(), &offered);
    if (it != m.offers.rend()) {
        m.offers.erase(std::next(it).base());
    }
    m.firstOpen = std::min(m.firstOpen, m.offers.size());
    offered.end = offered.next;
    // A thread still walking one of these holds its own reference, so the subtree outlives the
    // offer.
    offered.taken.clear();
}

std::shared_ptr<TakenSubtree> WalkTeam::Claim(int member, OfferedSubfolders& offered,
                                              std::size_t at) {
    // The walk alone moves offered.next, so it reads it without the lock: the entry `at` is
    // the next offered subfolder, or was never offered.
    if (!offered.open || offered.next == offered.indexes.size() ||
        offered.indexes[offered.next] != at) {
        return nullptr;
    }
    // Advancing `next` and comparing it with `end` is one step under the lock that Take also
    // holds, so a subfolder goes either to this walk or to another thread, not both.
    std::lock_guard lock(members_[member]->mutex);
    const std::size_t next = offered.next++;
    if (next < offered.end) {
        return nullptr;
    }
    // With 5 subfolders of which two were taken, `end` is 3; at `next` 3 this gives taken[1], the
    // second one taken from the back.
    return offered.taken[offered.indexes.size() - 1 - next];
}

std::shared_ptr<TakenSubtree> WalkTeam::Take(int member) {
    const std::size_t count = members_.size();
    // The member's own offers come last: member 1 of 4 looks at 2, 3, 0, then 1.
    for (std::size_t i = 1; i <= count; ++i) {
        Member& m = *members_[(static_cast<std::size_t>(member) + i) % count];
        std::lock_guard lock(m.mutex);
        for (std::size_t level = m.firstOpen; level < m.offers.size(); ++level) {
            OfferedSubfolders& offered = *m.offers[level];
            if (offered.end <= offered.next) {
                // Only the lowest level moves the mark; skipping a used-up offer above an open one
                // would hide the open one.
                if (level == m.firstOpen) {
                    ++m.firstOpen;
                }
                continue;
            }
            const DirEntry& entry = (*offered.entries)[offered.indexes[--offered.end]];
            auto taken = std::make_shared<TakenSubtree>();
            taken->relative.reserve(offered.relative.size() + entry.name.size());
            taken->relative.append(offered.relative).append(entry.name);
            taken->inode = entry.inode;
            taken->findings.everyVisit = everyVisit_;
            offered.taken.push_back(taken);
            return taken;
        }
    }
    return nullptr;
}

// Called only on the member's own thread, so creation needs no lock. The walker is kept for later
// subtrees, and its offers join the same member's list.
TreeWalker& WalkTeam::WalkerOf(int member, int which) {
    std::unique_ptr<TreeWalker>& walker = members_[member]->walkers[which];
    if (!walker) {
        walker = std::make_unique<TreeWalker>(lister_, matcher_, rootPath_, stop_, everyVisit_,
                                              *members_[member]);
    }
    return *walker;
}

void WalkTeam::Walk(TreeWalker& walker, TakenSubtree& taken) {
    std::string path = rootPath_;
    EndWithSlash(path);
    path.append(taken.relative);
    // Shown as entered, before it is opened, as a walk alone shows it.
    walker.Findings().Visit(path);
    int error = 0;
    auto reader = lister_.OpenBelow(*root_, taken.relative, path, taken.inode, error);
    if (!reader) {
        // Never left at 0, since openError is what tells a failed open from a walked subfolder.
        taken.openError = error != 0 ? error : EIO;
    } else {
        taken.outcome = walker.Walk(std::move(reader), taken.relative);
    }
    taken.findings.Append(walker.Findings());
    {
        // Set after the findings and outcome are complete, so a waiter that sees `done` under this
        // lock can read them without it.
        std::lock_guard lock(endsMutex_);
        taken.done = true;
    }
    // Members waiting for different subtrees share this condition, so all are woken and each
    // checks its own.
    ended_.notify_all();
}

bool WalkTeam::Await(int member, TakenSubtree& taken) {
    Member& m = *members_[member];
    for (;;) {
        {
            std::lock_guard lock(endsMutex_);
            if (taken.done) {
                return true;
            }
        }
        if (stop_()) {
            return false;
        }
        // Helping goes one level deep: a walk started here may itself reach Await, and a second
        // start would reuse walkers[1] in the middle of its walk.
        if (!m.helping) {
            if (const std::shared_ptr<TakenSubtree> other = Take(member)) {
                m.helping = true;
                Walk(WalkerOf(member, 1), *other);
                m.helping = false;
                continue;
            }
        }
        std::unique_lock lock(endsMutex_);
        // A member free to help wakes sooner, to try Take again; one already helping only has to
        // notice a stop.
        ended_.wait_for(lock, m.helping ? kStopCheck : kIdleCheck, [&] { return taken.done; });
    }
}

void WalkTeam::Serve(int member) {
    SetThreadPriorityClass(CurrentThreadId(), priority_);
    // `ending_` is read only between subtrees, so one already started runs until its walk returns.
    while (!ending_.load() && !stop_()) {
        if (const std::shared_ptr<TakenSubtree> taken = Take(member)) {
            Walk(WalkerOf(member, 0), *taken);
            continue;
        }
        idle_.fetch_add(1);
        {
            std::unique_lock lock(idleMutex_);
            if (!ending_.load()) {
                work_.wait_for(lock, kIdleCheck);
            }
        }
        idle_.fetch_sub(1);
    }
}

}  // namespace kelvane
