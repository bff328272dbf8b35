// The walk of the search below one folder, and the team of threads that shares a walk out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/rows.h"
#include "engine/rules.h"
#include "engine/run_host.h"
#include "platform/directory.h"
#include "platform/entry_identity.h"
#include "platform/priority.h"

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
//   - 1 for a forced folder holding an entry that a NODEL rule matches: it is listed
//     unticked, as nothing a NODEL rule matches ever moves.
// When the folder's listing ends: a listing that failed part way makes the count KeptWhole
// whatever it was. Otherwise, at a count of exactly 1 where that 1 is a file with content
// (wherever the listing returned it), the file is listed as a lone file, after the folder's
// other rows (and with a NODEL rule on it, unticked, which adds 1 more). So every entry below
// a listed folder is a row of its own, and the rows do not depend on the listing's order. So a
// count of 0 or 1 means the folder is listable: its parent lists it as an empty directory (the
// search root itself is never listed); above 1 it stays, and counts for its parent as above. A
// stopped walk finishes no folder: no folder still open when Stop came, nor any above it, is ever
// listed, and their counts are dropped.
inline constexpr int KeptWhole = 100;

// What a walk found and has not handed on yet, in the walk's order.
struct WalkFindings {
    std::vector<DeleteCandidate> rows;
    std::vector<ReadFailure> failures;
    // The folders the walk entered: how many, and their texts: every one when `everyVisit`,
    // else only the last two (the folder shown is the last one of a batch that is shown).
    std::int64_t visits = 0;
    std::vector<std::string> visitTexts;
    bool everyVisit = false;

    void Visit(std::string_view folder);
    // The `k`th visit from the last (1: the last); only the last two are kept unless
    // everyVisit.
    const std::string& LastVisit(std::int64_t k) const;
    // Adds `later`'s findings after these, as if this walk had found them; `later` is left
    // empty.
    void Append(WalkFindings& later);
    bool Empty() const { return rows.empty() && failures.empty() && visits == 0; }
    // Empties the findings (their memory is kept for the next ones).
    void Clear();
};

struct TakenSubtree;
class WalkTeam;

// The subfolders of one part of a folder's listing that the walk offers to the other
// threads of its team, first to last in the listing. The walk takes them from the front as
// it reaches them; another thread takes one from the back (the last the walk would reach),
// walks it whole and leaves its findings for the walk to add in their place. Guarded by the
// lock of the walk's team member.
struct OfferedSubfolders {
    std::string relative;  // the folder below the root, ending in '/' ("" for the root)
    const std::vector<DirEntry>* entries = nullptr;
    std::vector<std::uint32_t> indexes;                // of the subfolders in `entries`
    std::size_t next = 0;                              // the walk took indexes[0, next)
    std::size_t end = 0;                               // others took indexes[end, size)
    std::vector<std::shared_ptr<TakenSubtree>> taken;  // taken[j] is indexes[size - 1 - j]
};

// Walks the folders below one folder depth first, one frame per open folder (no recursion:
// the depth is limited by memory only), and finds the rows, notices and kept counts of the
// search there, exactly as the search defines them (see KeptWhole). A folder is read in parts
// of up to PartSize entries; with a team, the subfolders of each part are offered to the other
// threads, and a subfolder another thread walked is added in its place: the findings are
// those of a walk alone, in the same order. Thread: one at a time.
class TreeWalker {
  public:
    // `rootPath`: the search root as the user gave it; `stop` is asked between entries (any
    // thread). `team` and `member`: the team this walk is part of, or null.
    TreeWalker(const DirectoryLister& lister, const RuleMatcher& matcher, std::string rootPath,
               std::function<bool()> stop, bool everyVisit, WalkTeam* team, int member);
    ~TreeWalker();
    TreeWalker(const TreeWalker&) = delete;
    TreeWalker& operator=(const TreeWalker&) = delete;

    // The outcome of a folder's walk: its kept count and digest, unless stopped first.
    struct Outcome {
        int kept = 0;
        std::uint64_t digest = 0;
        bool whole = false;  // false: stopped before the folder's end
        // Everything below the folder: its entries and the size of its regular files.
        std::uint64_t entries = 0;
        std::uint64_t bytes = 0;
        // The folder's own modification time when the walk opened it (seconds).
        std::int64_t modified = 0;
    };
    // Walks the folder `reader` lists, `relative` below the search root ("" for the root
    // itself, else names joined by '/').
    Outcome Walk(std::unique_ptr<DirectoryReader> reader, std::string_view relative);

    WalkFindings& Findings() { return findings_; }
    // Called after each finding, and after each entry of the folder Walk begins with.
    std::function<void()> found;
    std::function<void()> rootEntry;

    // The entries read of a folder at a time.
    static constexpr std::size_t PartSize = 512;
    // The longest path below the root whose folder is offered (others reach it from the root
    // again, which the system allows up to a length).
    static constexpr std::size_t MaxOfferedPath = 3072;

  private:
    struct Frame;

    Frame& PushFrame(std::unique_ptr<DirectoryReader> reader, const DirEntry* entry,
                     RuleMatch match);
    void PopFrame();
    // Reads the next part of the folder on top; false at its end.
    bool ReadPart(Frame& frame);
    void ScanEntry(Frame& frame, const DirEntry& entry, std::size_t index);
    void ScanSubfolder(Frame& frame, const DirEntry& entry, std::size_t index, RuleMatch match);
    void ScanForcedFolder(Frame& frame, const DirEntry& entry, RuleMatch match);
    // Adds a subfolder another thread walked, once it has (false: stopped first).
    void AddTaken(Frame& frame, const DirEntry& entry, RuleMatch match, TakenSubtree& taken);
    // A subfolder that could not be opened (`error`), path_ naming it.
    void Unopened(Frame& frame, const DirEntry& entry, int error);
    // The folder on top ended: lists its lone file, if it has one, and returns its kept count.
    int FinishFolder(Frame& frame);
    // Hands a finished subfolder's outcome to its parent: lists it when its kept count is 0
    // or 1, else adds the count to the parent's.
    void SubfolderDone(Frame& parent, const DirEntry& entry, RuleMatch match, const Outcome& done,
                       RowWriter::FolderSlot& slot);
    void OtherDevice(Frame& frame, const DirEntry& entry);
    void PostCandidate(Frame& frame, std::string_view name, RuleMatch match, DeleteReason reason,
                       const EntryIdentity& identity, std::uint64_t bytes, std::int64_t modified);
    // The path of the folder of `frame` as the user sees it (the root as it was given).
    std::string FolderPath(const Frame& frame) const;
    void Found() {
        if (found) {
            found();
        }
    }

    const DirectoryLister& lister_;
    RuleMatcher matcher_;  // a copy of its own, sharing the rules' automaton
    // What inside a forced folder must stay: asked only whether a NODEL rule occurs (a NODEL
    // rule wins), with MatchRules(path), which counts nothing.
    RuleMatcher keepMatcher_;
    const std::string rootPath_;
    const std::function<bool()> stop_;
    WalkTeam* const team_;
    const int member_;
    // The walk's one path buffer: the path of the folder on top, then an entry's name.
    std::string path_;
    std::size_t rootLength_ = 0;  // of the root's path in path_, with its '/'
    RowWriter writer_;
    WalkFindings findings_;
    // The frames of the open folders, frames_[0, depth_); kept when a folder ends, so that the
    // next one at that depth reuses their memory.
    std::deque<Frame> frames_;
    std::size_t depth_ = 0;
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

// The threads that share out one search's walk: the search's own walk (member 0) and
// threads - 1 more, which take whole subfolders offered by any member's walk (the one a walk
// would reach last, of the folder nearest its start: the largest share) and walk them with a
// walker of their own. A member whose walk reaches a subfolder another took meanwhile walks
// one more taken subfolder itself, then waits. Subfolders are opened from the search root
// again, by their path below it, as the folder the walk listed there.
//
// Thread: construction and destruction on the search's worker; the rest from the members'
// walks. Destruction ends the threads (the search's walk must have ended or stopped first).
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

    // Offers the subfolders of a part of a listing (`offered.indexes` not empty), and takes
    // back what is left of the offer (on top of the member's offers).
    void Offer(int member, OfferedSubfolders& offered);
    void Withdraw(int member, OfferedSubfolders& offered);
    // The walk of `member` reached the next offered subfolder: null when it walks it itself,
    // else the subfolder as another took it.
    std::shared_ptr<TakenSubtree> Claim(int member, OfferedSubfolders& offered);
    // Waits until `taken` is walked, walking another taken subfolder meanwhile; false when
    // the search stopped first.
    bool Await(int member, TakenSubtree& taken);

  private:
    struct Member {
        std::mutex mutex;
        std::vector<OfferedSubfolders*> offers;  // in walk depth order
        std::size_t firstOpen = 0;               // offers below it have nothing left to take
        bool helping = false;                    // walking a taken subfolder while it waits
        std::unique_ptr<TreeWalker> walkers[2];  // its own taken subfolders; while it waits
    };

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
