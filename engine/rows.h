// The rows of the result list, their order and their paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry_identity.h"
#include "platform/path_kind.h"

namespace kelvane {

enum class DeleteReason : std::int32_t {
    EmptyDirectory = 1,
    ZeroSizeFile = 2,
    LoneFile = 3,
    ForcedTarget = 4,
};

// The reason text shown in the list (UTF-8).
std::string_view ReasonText(DeleteReason reason);

class TextBlock;

// What the search measured of a row's entry: what Delete would move with it.
struct RowFacts {
    // A file row: its size. A folder row: the total size of every regular file below it.
    std::uint64_t bytes = 0;
    // The entries that would move: 1 for a file row; for a folder row the folder and every
    // entry below it.
    std::uint64_t entries = 1;
    // A folder row: the path below the folder (names joined by '/') of the first entry in it
    // that a NODEL rule matches, or empty. Such a folder never moves whole.
    std::string_view keptBelow;
    // The entry's modification time in seconds since 1970 (UTC), as the search's walk saw it:
    // a file's from its listing, a folder's from the opening of the folder. 0 when unknown.
    std::int64_t modified = 0;
};

// One delete candidate. `Name()` is empty exactly for a directory row and never holds a '/';
// `Folder()` always ends in '/' and for a directory row is the directory itself. Folder
// followed by name is the entry's path (a directory's with a trailing '/').
//
// A row is 16 bytes: its texts lie in a shared block (see RowWriter), where the rows of one
// folder share one copy of the folder text; the row holds a counted reference to that block,
// so a copy of a row stays valid wherever it goes. The identity (what the search saw of the
// entry, for the deletion run's re-check) is kept beside the texts: the device with the
// folder text, the inode with the name, the digest of a directory row in place of its name. Thread:
// a row may be made on one thread and used on another once handed over; its copies on two threads
// may be destroyed concurrently.
class DeleteCandidate {
  public:
    DeleteCandidate() = default;
    // A row with texts of its own (tests, benchmarks, rows read back from text). `name` is
    // at most 65,535 bytes.
    DeleteCandidate(bool checked, std::string_view name, std::string_view folder,
                    DeleteReason reason = DeleteReason::EmptyDirectory,
                    const EntryIdentity& identity = {}, const RowFacts& facts = {});
    DeleteCandidate(const DeleteCandidate& other);
    DeleteCandidate(DeleteCandidate&& other) noexcept;
    DeleteCandidate& operator=(const DeleteCandidate& other);
    DeleteCandidate& operator=(DeleteCandidate&& other) noexcept;
    ~DeleteCandidate();

    std::string_view Name() const;
    std::string_view Folder() const;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked) { checked_ = checked; }
    DeleteReason Reason() const { return static_cast<DeleteReason>(reason_); }
    // Device and inode of the entry, its kind, whether it was an empty regular file, and
    // for a directory row the FolderDigest of everything below it (a forced folder is walked
    // once for it too; 0 when the search could not read the folder to its end).
    EntryIdentity Identity() const;
    bool IsDirectory() const { return Name().empty(); }
    // What would move with the row, as the search saw it (see RowFacts). Bytes() is what the
    // preview and the end of a deletion add up.
    std::uint64_t Bytes() const;
    std::uint64_t Entries() const;
    // The modification time the search saw (see RowFacts), in seconds; 0 when unknown.
    std::int64_t Modified() const;
    // A folder row: the entry below it that a NODEL rule keeps (see RowFacts), or empty.
    std::string_view KeptBelow() const;
    // Same texts, tick and reason: what the list shows (the identity is not compared).
    bool operator==(const DeleteCandidate& other) const;

    // Where the record lies (for prefetching a little ahead while sorting).
    const void* Record() const { return record_; }

  private:
    friend class RowWriter;
    void Release();

    const char* record_ = nullptr;  // in a TextBlock; null for a row with empty texts
    bool checked_ = true;
    std::uint8_t reason_ = static_cast<std::uint8_t>(DeleteReason::EmptyDirectory);
    EntryType type_ = EntryType::File;
    bool zeroSize_ = false;
};

// Makes the rows of one search (worker thread): writes their texts into blocks of about
// 64 KiB, one copy of a folder text per block. Thread: one thread.
class RowWriter {
  public:
    RowWriter() = default;
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Remembers which record of the current block holds a folder's text; owned by the
    // caller, one per folder (a stale one is simply written again).
    struct FolderSlot {
        std::uint64_t block = 0;  // serial of the block the record is in; 0: none
        const char* record = nullptr;
    };

    // A row in the folder `folder` (ending in '/'), named `name` (empty for a directory row,
    // whose folder is the directory itself). `identity.device` is stored with the folder text.
    DeleteCandidate Make(std::string_view folder, FolderSlot& slot, std::string_view name,
                         bool checked, DeleteReason reason, const EntryIdentity& identity,
                         const RowFacts& facts = {});

  private:
    // Makes room for `bytes` in the block being filled, starting a new one if need be.
    void Ensure(std::size_t bytes);
    TextBlock* block_ = nullptr;  // the block being filled (one reference held)
    std::uint64_t serial_ = 0;
};

// The row path of a row: folder followed by name, with a directory's trailing '/' dropped.
// Returns PathIs::Directory when the joined text ended in '/', else PathIs::File. The root
// directory "/" would become the empty text; it is never a row (the search root itself is never
// listed).
PathIs CandidatePath(const DeleteCandidate& row, std::string& path);
std::string CandidatePath(const DeleteCandidate& row);

// The columns of the result list, in their order on screen.
enum class ListColumn { Name, Folder, Reason, Size, Modified };
inline constexpr int ListColumnCount = 5;

// A column's place on screen (0 name, 1 folder, 2 reason, 3 size, 4 modification time), the
// number the window's header and model speak in, and the column at a place (none outside
// 0..ListColumnCount - 1).
constexpr int ColumnPlace(ListColumn column) {
    return static_cast<int>(column);
}
std::optional<ListColumn> ColumnAt(int place);

// Which way a sort goes: by rising or by falling sort keys.
enum class SortOrder { Ascending, Descending };

constexpr SortOrder Reversed(SortOrder order) {
    return order == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
}

// The byte string a row is sorted by for a column: the name field (0xFF for an empty name),
// a tick byte (0xFF ticked, 0x20 not), the folder field and the reason field, joined without
// separators in the column's order (name: name, tick, folder, reason; folder: folder, tick,
// name, reason; reason: reason, tick, folder, name). The reason field is the reason text in
// the legacy Japanese code page (Shift-JIS), so the reason column keeps the order it has
// always had: "サイズが０バイト", "強制削除対象", "空のディレクトリ", "単独のファイル".
// The size and time columns put a number first, 8 bytes big-endian so that the bytes compare
// as the numbers do (the time with its sign bit flipped), then the folder column's key: size:
// Bytes(), folder, tick, name, reason; time: Modified(), folder, tick, name, reason.
std::string SortKey(const DeleteCandidate& row, ListColumn column);

// Compares the sort keys of two rows byte by byte as unsigned values (a key that ends first is
// the smaller): -1, 0 or +1, the sign turned round for a descending `direction`. Builds no
// key: it walks the fields in place, so sorting a million rows allocates nothing per compare.
int DelListCompare(const DeleteCandidate& a, const DeleteCandidate& b, ListColumn column,
                   SortOrder direction);

// The order a stable sort under (column, direction) gives `rows`: position k takes the row now
// at index result[k]. Only reads `rows`. Thread: any (the rows must not change meanwhile).
std::vector<std::uint32_t> SortedOrder(const std::vector<DeleteCandidate>& rows, ListColumn column,
                                       SortOrder direction);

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
    // What a header click does: the same column again reverses the direction, another column
    // sorts ascending; then sorts.
    void ColumnClick(ListColumn column);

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
