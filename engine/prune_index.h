// Which rows the pruning of each deletion target removes, found without scanning every row
// for every target.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/del_plan.h"
#include "engine/pattern_automaton.h"
#include "engine/result_list.h"

namespace kelvane {

// Which rows each target of a deletion run covers, asked target after target on the main
// thread: the rows that a target which moved removes, and those that a target which stayed
// keeps. The rows of a target are those whose row path lies at or below it (a plan path; see
// PathAtOrBelow): its own row and, for a folder, every row inside it; never the row of a folder
// above it, which stays on disk.
class TargetRows {
  public:
    virtual ~TargetRows() = default;
    // One scan: removes from `rows` every row of target `target`, unless `stop` says so
    // first. Returns whether it removed a row (the run scans again until none is removed).
    virtual bool Prune(std::size_t target, ResultList& rows, const StopRequested& stop) = 0;
    // In the place of Prune for a target that did not move: the indexes (ascending) of its
    // rows, which stay.
    virtual std::vector<std::size_t> Keep(std::size_t target, ResultList& rows) = 0;
};

// The rows of each target found with a PruneIndex (below), without scanning every row.
// `rowPaths`: the row path of every row, in list order; `targets`: plan paths in deletion
// order. Worker thread.
std::unique_ptr<TargetRows> IndexTargetRows(const std::vector<std::string>& rowPaths,
                                            const std::vector<std::string>& targets);

// The same removals, target after target, from an index of the rows.
//
// Built on the worker from the row paths collected at the start of the run and from the
// targets: for every distinct row path, the first target it lies at or below, found by reading
// the row path once down the trie of the targets' plan paths. A row is removed by the first
// target it lies at or below, so the rows of target i are exactly the rows whose first target
// is i, and they sit at known places in the list, shifted only by the rows removed before
// them.
//
// The user may sort the list or remove rows between two prunes (the list stays usable during
// the run). Each prune checks the rows it is about to remove against their paths and the
// list's length against what it expects; on any difference it indexes the list as it stands
// and goes on from there, so the removals stay those of a scan of the list as it stands.
class PruneIndex {
  public:
    // Worker thread. `rowPaths`: the row path of every row, in list order; `targets`: plan
    // paths in deletion order.
    PruneIndex(const std::vector<std::string>& rowPaths, std::vector<std::string> targets);

    // Main thread: removes from `rows` every row at or below target `target`, as
    // a scan of the list would (targets are pruned in order, each before the next). Returns
    // whether it removed a row; the same target a second time removes nothing.
    bool Prune(std::size_t target, ResultList& rows);

    // Main thread, in the place of Prune for a target that did not move: returns the indexes
    // (ascending) of the rows Prune would have removed (less rows kept by an earlier target),
    // which stay. Each later Prune also removes the kept rows at or below its target, as a
    // scan would, looking at each kept row: the cost grows with the kept rows times the
    // targets that move after them (nothing while every target stays, as on a file system
    // without a trash).
    std::vector<std::size_t> Keep(std::size_t target, ResultList& rows);

  private:
    static constexpr int kNever = -1;  // the path lies at or below no target

    void FindFirstTargets(const std::vector<std::string>& rowPaths);
    void Bucket(std::size_t from);
    // The id of a row's path: its end node in the row paths' trie, or an id of its own for a
    // path the run did not collect. Leaves the path in scratch_.
    int IdOf(const DeleteCandidate& row);
    // The first target from `from` on that scratch_ lies at or below, whose id is `id`.
    int FirstFrom(int id, std::size_t from);
    // The first target from `from` on that `path` lies at or below, by a plain look along the
    // targets.
    int NextCovering(const std::string& path, std::size_t from) const;
    // Takes the list as it stands as the new base, for targets from `from` on.
    void Rebuild(std::size_t from, const ResultList& rows);
    bool Candidates(std::size_t target, const ResultList& rows, std::vector<std::size_t>& out);
    // The indexes of target's rows as the list stands, indexing it again when need be.
    // `takeKept`: first hand the kept rows at or below the target on to it.
    std::vector<std::size_t> RowsOf(std::size_t target, ResultList& rows, bool takeKept);
    void TakeKept(std::size_t target);
    // The base positions of target's rows: its bucket and the rows handed on to it.
    std::vector<std::size_t> Items(std::size_t target) const;
    std::size_t RemovedBefore(std::size_t position) const;
    void MarkRemoved(std::size_t position);

    std::vector<std::string> targets_;
    PatternAutomaton rowPaths_;    // over the collected row paths
    std::vector<char> isRowPath_;  // by node: a collected row path ends there
    std::unordered_map<std::string, int> otherIds_;
    std::vector<int> first_;  // by id: the first target the path lies at or below, or kNever

    // The base: the list as last indexed. Row ids by position, the positions of each
    // target's rows (ascending), and a Fenwick tree of the positions removed since.
    std::vector<int> base_;
    std::vector<std::size_t> bucketStart_;  // by target, into bucketItems_
    std::vector<std::size_t> bucketItems_;
    // By target: base positions of rows handed on to it by a target that kept its rows.
    std::unordered_map<std::size_t, std::vector<std::size_t>> handedOn_;
    // Rows of targets that did not move, still in the list: base position, id and row path.
    struct KeptRow {
        std::size_t place = 0;
        int id = 0;
        std::string path;
    };
    std::vector<KeptRow> kept_;
    std::vector<char> done_;    // by target: its rows already removed
    std::vector<int> removed_;  // Fenwick tree over base positions
    std::size_t expectedSize_ = 0;
    std::string scratch_;
};

}  // namespace kelvane
