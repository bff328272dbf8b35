// The result list: the rows in display order, their sort state, the removed rows it keeps as
// tombstones, and the observer that follows it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/row_order.h"
#include "engine/row_store.h"

namespace kelvane {

// Told about the changes of a ResultList, so a view or a host can follow it; each call comes
// after the change, except the four before an insertion, a removal, a reordering or a
// clearing, which let a view take note of what it shows while the rows are still in place. An
// observer overrides only what it follows. Thread: main thread, inside the list's own calls.
//
// The observer sees the list through *places*: the rows as it was last told of them, in order.
// A removed row keeps its place, as a tombstone that still reads as the row it was, until the
// list is compacted; the compaction then tells the removals as plain ranges of places, the
// last range first (AboutToRemove, then RowsRemoved). ResultList::AtPlace reads a place.
class ResultListObserver {
  public:
    virtual ~ResultListObserver() = default;
    // The rows [first, size()) were appended; their places follow all others.
    virtual void RowsAppended(std::size_t first) { static_cast<void>(first); }
    // The rows [first, first + count) are about to be inserted before the place `first`, and
    // have been: ResultList::Insert tells its ranges of adjacent rows this way, the last range
    // first, so the places before each range are still the rows they were. Between the two
    // calls the places from `first` on are the rows that followed. The list is being changed
    // meanwhile: read single places, not the rows whole (Rows) nor by index.
    virtual void AboutToInsert(std::size_t first, std::size_t count) {
        static_cast<void>(first);
        static_cast<void>(count);
    }
    virtual void RowsInserted(std::size_t first, std::size_t count) {
        static_cast<void>(first);
        static_cast<void>(count);
    }
    // Rows were removed and are tombstones now. Returning false (the default) compacts the list
    // at once; true leaves the tombstones in place until the observer calls
    // ResultList::Compact, or until the list needs its rows packed (Rows, a reordering).
    virtual bool RowsTombstoned() { return false; }
    // The places [first, first + count) are about to be taken out (all tombstones).
    virtual void AboutToRemove(std::size_t first, std::size_t count) {
        static_cast<void>(first);
        static_cast<void>(count);
    }
    // The rows `removed` stood at the places [first, first + removed.size()) and have been
    // taken out: the places from `first` on are those of the rows that followed them. The
    // removed rows stay readable until this call returns. The list is being compacted
    // meanwhile: read single rows or places, not the rows whole (Rows).
    virtual void RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) {
        static_cast<void>(first);
        static_cast<void>(removed);
    }
    virtual void AboutToReorder() {}  // before Sort or Reorder moves rows
    virtual void Reordered() {}
    virtual void AboutToClear() {}
    virtual void Cleared() {}
    // Some rows lost their tick (UntickIndexes); the view repaints the tick column.
    virtual void ChecksChanged() {}
};

// The search that made the rows of a result list: its root as the search was given it and
// the device and inode of the folder it opened there. The deletion run reads it when it
// collects the rows, to refuse any target that does not lie below this root.
struct SearchRootIdentity {
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;  // false until a search has opened its root
};

// The result list: rows in display order plus the sort state. Owned by the window (or by the
// command-line host); the search appends to it, the deletion run removes from it, and only
// Sort reorders it. Thread: main thread only.
//
// Indexes are *live* indexes: a removed row no longer counts, from the moment it is removed.
// In the storage, though, a removed row stays where it was as a tombstone until the list is
// compacted (see ResultListObserver), so that a view can go on showing it until its next
// update and a run that removes a few rows at a time never moves the rows behind them. The
// tombstones are few (those since the last compaction) and kept in order, so a live index
// finds its row by a binary search over them.
class ResultList {
  public:
    // Compacts first, without telling the observer it replaces.
    void SetObserver(ResultListObserver* observer);

    // All rows, in display order; compacts first. The reference stays valid until the list
    // next changes.
    const std::vector<DeleteCandidate>& Rows() const {
        Pack();
        return rows_;
    }
    std::size_t size() const { return rows_.size() - tombstones_.size(); }
    const DeleteCandidate& operator[](std::size_t i) const { return rows_[SlotOf(i)]; }

    // The row at an observer's place (below the places it knows), a tombstone included, and
    // its live index (none for a tombstone).
    const DeleteCandidate& AtPlace(std::size_t place) const;
    std::optional<std::size_t> LiveIndexAt(std::size_t place) const;

    void Append(std::vector<DeleteCandidate> rows);
    // Puts rows back into the list (元に戻す: the rows of items that came back from the trash),
    // compacting first. When the list is in the order of its sort state, each row goes where
    // that order puts it (after the rows with an equal key); otherwise (ticks changed since
    // the last sort, rows put back before) they follow all others, in that order.
    void Insert(std::vector<DeleteCandidate> rows);
    void Remove(std::size_t index);
    // Removes the rows at the given ascending, distinct indexes.
    void RemoveIndexes(const std::vector<std::size_t>& ascendingIndexes);
    // Takes the tombstones out, telling the observer one range of adjacent places at a time,
    // the last range first.
    void Compact() { Pack(); }
    // How many ranges of adjacent places Compact would tell.
    std::size_t TombstoneRanges() const;
    void Clear();
    // Set by the search's first steps: unknown when it begins, then (once it has opened its
    // root, before it appends a row) the root's identity. Clear leaves it as it is.
    const SearchRootIdentity& SearchRoot() const { return searchRoot_; }
    void SetSearchRoot(SearchRootIdentity root) { searchRoot_ = std::move(root); }
    void SetChecked(std::size_t index, bool checked);
    // Unticks the rows at the given indexes (any order) and tells the observer once.
    void UntickIndexes(const std::vector<std::size_t>& indexes);
    // While `removed` is set, every row removed from now on is also copied there, as it was
    // (the deletion run keeps the rows each moved item took out, for 元に戻す); null stops.
    // The vector must outlive the setting.
    void KeepRemoved(std::vector<DeleteCandidate>* removed) { keepRemoved_ = removed; }

    ListColumn SortColumn() const { return sortColumn_; }
    SortOrder SortDirection() const { return sortDirection_; }
    void SetSortState(ListColumn column, SortOrder direction);
    // Sorts by the sort state in force (stable: rows with equal keys keep their order).
    void Sort();
    // Puts the rows in `order`, a permutation of the row indexes (SortedOrder of Rows() as
    // they are now): position k takes the row now at order[k]. Told to the observer as a
    // sort. An order of another length leaves the rows as they are.
    void Reorder(std::vector<std::uint32_t> order);

  private:
    static constexpr std::size_t kNoCut = SIZE_MAX;

    // The storage slot of live index `i`.
    std::size_t SlotOf(std::size_t i) const;
    // Marks the rows in the given ascending slots as tombstones.
    void Bury(const std::vector<std::size_t>& ascendingSlots);
    void Pack() const;
    void TellRemovals() const;

    // Live rows and tombstones, in order; the slots of the tombstones, ascending. Mutable:
    // reading the rows whole packs them first.
    mutable std::vector<DeleteCandidate> rows_;
    mutable std::vector<std::size_t> tombstones_;
    // While a compaction or an insertion tells its ranges: the observer's places from cut_ on
    // are the live rows from liveAtCut_ on (the ranges behind them have been told); below cut_
    // a place is still its slot.
    mutable std::size_t cut_ = kNoCut;
    mutable std::size_t liveAtCut_ = 0;
    SearchRootIdentity searchRoot_;
    ListColumn sortColumn_ = ListColumn::Folder;
    SortOrder sortDirection_ = SortOrder::Ascending;
    ResultListObserver* observer_ = nullptr;
    std::vector<DeleteCandidate>* keepRemoved_ = nullptr;
};

}  // namespace kelvane
