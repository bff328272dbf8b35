// The planning of the deletion run: which ticked rows become targets, and in which order.
// Plain functions on path lists, shared by the run (FDel) and kelvane-scan --plan.
//
// A path takes three forms here: the row path (CandidatePath: a directory without its
// trailing '/'), the plan path (the row path with one '/' appended for a directory row, so
// that the directory /d/a does not overlap its sibling /d/ab.txt) and the item path handed to
// the trash (the plan path without that '/'). Two paths overlap when one holds the other as a
// byte substring, anywhere in it: case-sensitive, without regard to character boundaries. The
// plan's first phase spares a ticked path on any overlap with an unticked one. A path lies at
// or below a target (PathAtOrBelow) by whole path components: the plan's second phase and the
// pruning of the rows after a move go by that, as the file system does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result_list.h"

namespace kelvane {

// Asked between units of work; true once the user has pressed Stop.
using StopRequested = std::function<bool()>;

// Whether `a` holds `b` or `b` holds `a` as a byte substring. The empty text is held by
// every text.
bool PathsOverlap(std::string_view a, std::string_view b);

// Whether `path` (a row path or a plan path) lies at or below `target` (a plan path): it is
// the target's item path, or the target is a folder (its plan path ends in '/') and `path`
// begins with that plan path. So /d/ab.txt and /d/xy/ lie neither below the folder /d/a/ nor
// at the file /d/x, and a file target has nothing below it.
bool PathAtOrBelow(std::string_view path, std::string_view target);

// The plan path of a row.
std::string PlanPath(const DeleteCandidate& row);

// The paths the run collects from the rows, in row order.
struct CollectedPaths {
    std::vector<std::string> ticked;    // plan paths of the ticked rows (TickedPaths, unsorted)
    std::vector<std::string> unticked;  // plan paths of the unticked rows (UntickedPaths)
    std::vector<std::string> rows;      // the row path of every row, for the pruning
    // What the search recorded of each ticked row, by its index in `rows`.
    struct Recorded {
        std::size_t row = 0;
        EntryIdentity identity;
        bool directory = false;
    };
    std::vector<Recorded> recorded;
};

// The recorded identity of each target (a plan path): that of the first ticked row whose plan
// path it is; a default identity (which matches nothing on disk) when no row has it.
std::vector<EntryIdentity> TargetIdentities(const CollectedPaths& paths,
                                            const std::vector<std::string>& targets);

// Adds one row to `paths`.
void CollectRow(const DeleteCandidate& row, CollectedPaths& paths);

// The order of TickedPaths: plain byte order, so a path comes before every longer path that
// begins with it; byte-identical paths are kept once (names that differ in letter case are
// two entries on this file system).
void SortTickedPaths(std::vector<std::string>& ticked);

// A ticked path that phase 1 dropped, and the row that spares it: the first unticked path (in
// row order) that overlaps it.
struct SparedPath {
    std::string ticked;
    std::string sparedBy;
    bool operator==(const SparedPath&) const = default;
};

// Phase 1: drops every ticked path that overlaps an unticked one; the rest keep their order.
// Whether a path is dropped depends on that path alone, so any order of the comparisons gives
// the same outcome: this form computes it with two pattern automata (the unticked paths found
// inside each ticked path, the ticked paths found inside the unticked paths), in time linear
// in the total length of the paths. It honours a stop at its start only; a stop later is seen
// by phase 2, which then accepts nothing.
//
// When `spared` is given, each dropped path is appended to it, in the ticked paths' order,
// with the row that spares it. The outcome is the same with or without it.
std::vector<std::string> DropOverlapping(std::vector<std::string> ticked,
                                         const std::vector<std::string>& unticked,
                                         const StopRequested& stop,
                                         std::vector<SparedPath>* spared = nullptr);

// A form of phase 1 as the plan takes it: DropOverlapping, or another with the same outcome.
using OverlapDrop = std::vector<std::string> (*)(std::vector<std::string> ticked,
                                                 const std::vector<std::string>& unticked,
                                                 const StopRequested& stop,
                                                 std::vector<SparedPath>* spared);

// Both phases on collected paths: sorts the ticked paths, phase 1 (`dropOverlapping`), then
// phase 2 in place on what phase 1 kept. Returns the targets (plan paths) in deletion order;
// `spared` as for phase 1.
//
// Phase 2 drops the paths nested in the target accepted before them: those that lie below an
// accepted folder target (PathAtOrBelow), whose rows leave with it; every other path is
// accepted. In the sorted order everything below a folder follows it directly, so the last
// accepted target is the only one to compare with. A file beside a folder or a file whose name
// begins with another's (x beside xy/, b beside b.old) is a target of its own. The answer lies
// in the plan paths themselves (a folder's ends in '/'): the file system is not asked. Phase 2
// asks `stop` before each path and accepts no more once it says so.
std::vector<std::string> PlanTargets(std::vector<std::string> ticked,
                                     const std::vector<std::string>& unticked,
                                     const StopRequested& stop,
                                     std::vector<SparedPath>* spared = nullptr,
                                     OverlapDrop dropOverlapping = DropOverlapping);

// Sorts a list under its sort state, now or later, and then calls `sorted` (a host may sort a
// long list elsewhere and put the order in from its event loop).
using ListSort = std::function<void(std::function<void()> sorted)>;

// What the Delete command does to the list before a run: sorts it by folder, ascending, and
// then gives back the sort state the user had, without sorting again (the run's last step
// sorts under it). With `sort` (and `then`, run once the rows are in folder order and the
// user's sort state is back); without, the list is sorted at once.
void SortForDeletion(ResultList& rows, const ListSort& sort, std::function<void()> then);
void SortForDeletion(ResultList& rows);

// Why the deletion run refuses to send `item` (a target's plan path without its trailing
// '/'), or the empty text when it may go: the run never sends a path that holds a NUL byte
// (the file system would act on the part before it), nor, once the rows' search root is
// known, one that does not lie strictly below that root.
std::string TargetRefusal(std::string_view item, const SearchRootIdentity& root);

// The plan of rows as the rows whose plan paths are the targets, by their indexes in `rows`,
// in deletion order (of rows with the same plan path, the first ticked one in row order): the
// same targets as PlanTargets on the rows' collected paths, `spared` as for phase 1. Made
// from the rows' own texts: the plan holds no copy of the paths, unless some row is
// unticked (phase 1 then reads the ticked and unticked paths as one buffer of bytes each).
// Stop as in PlanTargets. Thread: the caller's; reads `rows` only.
std::vector<std::uint32_t> PlanRowIndexes(const std::vector<DeleteCandidate>& rows,
                                          const StopRequested& stop,
                                          std::vector<SparedPath>* spared = nullptr);

// A ticked row that phase 1 drops, by its index in the rows, and the row that spares it: an
// unticked row, or a folder row whose entry kept by a NODEL rule spares it (`keptEntry`; the
// folder itself, when ticked, is spared by its own kept entry).
struct SparedRow {
    std::uint32_t row = 0;
    std::uint32_t sparedBy = 0;
    bool keptEntry = false;
    bool operator==(const SparedRow&) const = default;
};

// Phase 1 of the plan of `rows`, row by row: every ticked row whose plan path overlaps an
// unticked path (rows with the same plan path alike), in row order, with the one that spares
// it, the first overlapping unticked path in the order PlanRowIndexes takes them (row order; a
// folder's kept entry before its row). With `untickedBefore` (an order of row indexes), the
// unticked paths are taken in that order instead, stably: the same rows are spared, and the
// first in that order names the sparing row. Returns nothing once `stop` says so at its start.
// Thread: the caller's; reads `rows` only.
std::vector<SparedRow> SparedRowIndexes(
    const std::vector<DeleteCandidate>& rows, const StopRequested& stop = {},
    const std::function<bool(std::uint32_t, std::uint32_t)>& untickedBefore = {});

// The plan of the rows as they stand (in their current order): what the deletion run would
// send; `spared` as for phase 1. Thread: the caller's; reads `rows` only.
std::vector<std::string> PlanRows(const ResultList& rows,
                                  std::vector<SparedPath>* spared = nullptr);

// The same for rows handed over by value (a preview computed on a worker thread).
std::vector<std::string> PlanRows(const std::vector<DeleteCandidate>& rows,
                                  const SearchRootIdentity& root, const StopRequested& stop,
                                  std::vector<SparedPath>* spared = nullptr);

}  // namespace kelvane
