// The walk of the search below one folder: its rows, notices and kept counts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/row_store.h"
#include "engine/rules.h"
#include "engine/run_host.h"
#include "platform/directory.h"
#include "platform/entry_identity.h"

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
class WalkShare;

// Walks the folders below one folder depth first, one frame per open folder (no recursion:
// the depth is limited by memory only), and finds the rows, notices and kept counts of the
// search there, exactly as the search defines them (see KeptWhole). A folder is read in parts
// of up to PartSize entries; the subfolders of each part are offered to the walk's share
// (engine/walk_team.h: the other threads of a team, or no one), and a subfolder another thread
// walked is added in its place: the findings are those of a walk alone, in the same order.
// Thread: one at a time.
class TreeWalker {
  public:
    // `rootPath`: the search root as the user gave it; `stop` is asked between entries (any
    // thread). `share`: who else may walk the subfolders this walk reaches (WalkAlone():
    // no one); it must outlive the walk's last Walk.
    TreeWalker(const DirectoryLister& lister, const RuleMatcher& matcher, std::string rootPath,
               std::function<bool()> stop, bool everyVisit, WalkShare& share);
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
    // Offers the part's subfolders that another thread could walk in this walk's place.
    void OfferSubfolders(Frame& frame);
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
    WalkShare& share_;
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

}  // namespace kelvane
