// The threads that share out one search's walk, and what a walk asks of them (WalkShare).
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

#include "engine/rules.h"
#include "engine/tree_walk.h"
#include "platform/directory.h"
#include "platform/priority.h"

namespace kelvane {

// The subfolders of one part of a folder's listing that a walk offers to the other threads
// of its team, first to last in the listing. The walk takes them from the front as it reaches
// them; another thread takes one from the back (the last the walk would reach), walks it
// whole and leaves its findings for the walk to add in their place. The walk fills
// `relative`, `entries` and `indexes` before it offers them; the rest is the share's, guarded
// by the lock of the walk's team member (`open` and `next` are moved by the walk's thread
// alone).
struct OfferedSubfolders {
    std::string relative;  // the folder below the root, ending in '/' ("" for the root)
    const std::vector<DirEntry>* entries = nullptr;
    std::vector<std::uint32_t> indexes;                // of the subfolders in `entries`
    bool open = false;                                 // offered and not withdrawn
    std::size_t next = 0;                              // the walk took indexes[0, next)
    std::size_t end = 0;                               // others took indexes[end, size)
    std::vector<std::shared_ptr<TakenSubtree>> taken;  // taken[j] is indexes[size - 1 - j]
};

// A subfolder walked by another thread of the team than the one whose walk reached it.
struct TakenSubtree {
    std::string relative;  // below the root, names joined by '/'
    std::uint64_t inode = 0;
    WalkFindings findings;  // its first visit is the subfolder itself
    int openError = 0;      // the subfolder could not be opened (then no outcome)
    TreeWalker::Outcome outcome;
    bool done = false;  // under the team's lock of ends
};

// What a walk asks of the threads it shares its subfolders with: the only calls a TreeWalker
// makes about them. Thread: the walk's own.
class WalkShare {
  public:
    virtual ~WalkShare() = default;
    // Whether any other thread may take what the walk offers (false: offering is not worth
    // the list of subfolders).
    virtual bool Offers() const = 0;
    // Offers the subfolders of a part of a listing (`offered.indexes` not empty).
    virtual void Offer(OfferedSubfolders& offered) = 0;
    // Takes back what is left of an offer before its part's entries go; nothing when it is
    // not open.
    virtual void Withdraw(OfferedSubfolders& offered) = 0;
    // The walk reached the entry `index` of the offer's part, a subfolder: null when the walk
    // walks it itself (not offered, or no one took it), else the subfolder as another took it.
    virtual std::shared_ptr<TakenSubtree> Claim(OfferedSubfolders& offered, std::size_t index) = 0;
    // Waits until `taken` is walked, walking another taken subfolder meanwhile; false when
    // the search stopped first.
    virtual bool Await(TakenSubtree& taken) = 0;
};

// The share of a walk that no other thread helps: it offers nothing and takes no lock, so a
// walk alone never reaches the team's code. One serves every such walk (it holds nothing).
WalkShare& WalkAlone();

// The threads that share out one search's walk: the search's own walk (member 0) and
// threads - 1 more, which take whole subfolders offered by any member's walk (the one a walk
// would reach last, of the folder nearest its start: the largest share) and walk them with a
// walker of their own. A member whose walk reaches a subfolder another took meanwhile walks
// one more taken subfolder itself, then waits. Subfolders are opened from the search root
// again, by their path below it, as the folder the walk listed there.
//
// Thread: construction and destruction on the search's worker; the members' shares from
// their walks. Destruction ends the threads (the search's walk must have ended or stopped
// first).
class WalkTeam {
  public:
    // `root`: the search root opened again, for this team alone (never read).
    WalkTeam(const DirectoryLister& lister, std::unique_ptr<DirectoryReader> root,
             const RuleMatcher& matcher, std::string rootPath, int threads,
             std::optional<PriorityClass> priority, std::function<bool()> stop, bool everyVisit);
    ~WalkTeam();
    WalkTeam(const WalkTeam&) = delete;
    WalkTeam& operator=(const WalkTeam&) = delete;

    // At most this many threads walk (more gained nothing on a cold cache; each holds up to
    // two walks' open folders, see DirectoryLister::ConcurrentWalks).
    static constexpr int MaxThreads = 16;

    // The share of the search's own walk (member 0).
    WalkShare& SearchWalk() { return *members_[0]; }

  private:
    struct Member final : WalkShare {
        Member(WalkTeam& owner, int at) : team(owner), index(at) {}
        bool Offers() const override { return true; }
        void Offer(OfferedSubfolders& offered) override { team.Offer(index, offered); }
        void Withdraw(OfferedSubfolders& offered) override { team.Withdraw(index, offered); }
        std::shared_ptr<TakenSubtree> Claim(OfferedSubfolders& offered, std::size_t at) override {
            return team.Claim(index, offered, at);
        }
        bool Await(TakenSubtree& taken) override { return team.Await(index, taken); }

        WalkTeam& team;
        const int index;
        std::mutex mutex;
        std::vector<OfferedSubfolders*> offers;  // in walk depth order
        std::size_t firstOpen = 0;               // offers below it have nothing left to take
        bool helping = false;                    // walking a taken subfolder while it waits
        std::unique_ptr<TreeWalker> walkers[2];  // its own taken subfolders; while it waits
    };

    void Offer(int member, OfferedSubfolders& offered);
    void Withdraw(int member, OfferedSubfolders& offered);
    std::shared_ptr<TakenSubtree> Claim(int member, OfferedSubfolders& offered, std::size_t at);
    bool Await(int member, TakenSubtree& taken);
    // Takes a subfolder offered by any member (others first), or null.
    std::shared_ptr<TakenSubtree> Take(int member);
    // Walks `taken` with `walker` (one of the member's own) and tells its waiter.
    void Walk(TreeWalker& walker, TakenSubtree& taken);
    TreeWalker& WalkerOf(int member, int which);
    void Serve(int member);

    const DirectoryLister& lister_;
    const std::unique_ptr<DirectoryReader> root_;
    const RuleMatcher& matcher_;
    const std::string rootPath_;
    const std::function<bool()> stop_;
    const bool everyVisit_;
    const std::optional<PriorityClass> priority_;
    std::vector<std::unique_ptr<Member>> members_;

    std::mutex endsMutex_;  // guards TakenSubtree::done
    std::condition_variable ended_;
    std::mutex idleMutex_;
    std::condition_variable work_;  // something offered, or the end
    std::atomic<int> idle_{0};
    std::atomic<bool> ending_{false};
    std::vector<std::thread> threads_;
};

}  // namespace kelvane
