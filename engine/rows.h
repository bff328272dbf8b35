// The rows of the result list, their order and their paths.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

enum class DeleteReason : std::int32_t {
    EmptyDirectory = 1,
    ZeroSizeFile = 2,
    LoneFile = 3,
    ForcedTarget = 4,
};

// The reason text shown in the list (UTF-8).
std::string_view ReasonText(DeleteReason reason);

// One delete candidate. `name` is empty exactly for a directory row and never holds a '/';
// `folder` always ends in '/' and for a directory row is the directory itself. Folder
// followed by name is the entry's path (a directory's with a trailing '/').
struct DeleteCandidate {
    bool checked = true;
    std::string name;
    std::string folder;
    DeleteReason reason = DeleteReason::EmptyDirectory;

    bool IsDirectory() const { return name.empty(); }
    bool operator==(const DeleteCandidate&) const = default;
};

// What CandidatePath returns.
enum class CandidateKind { None = 0, File = 1, Directory = 2 };

// The row path of a row: folder followed by name, with a directory's trailing '/' dropped.
// Returns Directory when the joined text ended in '/', else File. The root directory "/"
// would become the empty text; it is never a row (the search root itself is never listed).
CandidateKind CandidatePath(const DeleteCandidate& row, std::string& path);
std::string CandidatePath(const DeleteCandidate& row);

// Sort columns of the result list: 0 name, 1 folder, 2 reason.
inline constexpr int NameColumn = 0;
inline constexpr int FolderColumn = 1;
inline constexpr int ReasonColumn = 2;

// The byte string a row is sorted by for a column: the name field (0xFF for an empty name),
// a tick byte (0xFF ticked, 0x20 not), the folder field and the reason field, joined without
// separators in the column's order (name: name, tick, folder, reason; folder: folder, tick,
// name, reason; reason: reason, tick, folder, name). The reason field is the reason text in
// the legacy Japanese code page (Shift-JIS), so the reason column keeps the order it has
// always had: "サイズが０バイト", "強制削除対象", "空のディレクトリ", "単独のファイル".
std::string SortKey(const DeleteCandidate& row, int column);

// Compares the sort keys of two rows byte by byte as unsigned values (a key that ends first is
// the smaller) and multiplies the result (-1, 0, +1) by `direction` (+1 or -1). Builds no
// key: it walks the fields in place, so sorting a million rows allocates nothing per compare.
int DelListCompare(const DeleteCandidate& a, const DeleteCandidate& b, int column, int direction);

// The order a stable sort under (column, direction) gives `rows`: position k takes the row now
// at index result[k]. Only reads `rows`. Thread: any (the rows must not change meanwhile).
std::vector<std::uint32_t> SortedOrder(const std::vector<DeleteCandidate>& rows, int column,
                                       int direction);

// Told about every change of a ResultList, so a view can follow it (main thread).
class ResultListObserver {
  public:
    virtual ~ResultListObserver() = default;
    virtual void RowsAboutToBeAppended(std::size_t first, std::size_t count) = 0;
    virtual void RowsAppended() = 0;
    virtual void RowsAboutToBeRemoved(std::size_t first, std::size_t count) = 0;
    virtual void RowsRemoved() = 0;
    virtual void LayoutAboutToChange() = 0;  // before a sort
    virtual void LayoutChanged() = 0;        // after a sort
    virtual void AboutToReset() = 0;         // before Clear
    virtual void Reset() = 0;                // after Clear
};

// The result list: rows in display order plus the sort state. Owned by the window (or by the
// command-line host); the search appends to it, the deletion run removes from it, and only
// Sort reorders it. Thread: main thread only.
class ResultList {
  public:
    void SetObserver(ResultListObserver* observer) { observer_ = observer; }

    // All rows, in display order. The reference stays valid until the list next changes.
    const std::vector<DeleteCandidate>& Rows() const {
        CloseGap();
        return rows_;
    }
    std::size_t size() const { return rows_.size() - gapSize_; }
    const DeleteCandidate& operator[](std::size_t i) const { return rows_[Slot(i)]; }

    void Append(std::vector<DeleteCandidate> rows);
    void Remove(std::size_t index);
    // Removes the rows at the given ascending, distinct indexes (one notification per run of
    // adjacent indexes).
    void RemoveIndexes(const std::vector<std::size_t>& ascendingIndexes);
    void Clear();
    void SetChecked(std::size_t index, bool checked);

    int SortColumn() const { return sortColumn_; }
    int SortDirection() const { return sortDirection_; }
    void SetSortState(int column, int direction);
    // Sorts by the sort state in force (stable: rows with equal keys keep their order).
    void Sort();
    // Puts the rows in `order`, a permutation of the row indexes (SortedOrder of Rows() as
    // they are now): position k takes the row now at order[k]. Told to the observer as a
    // sort. An order of another length leaves the rows as they are.
    void Reorder(std::vector<std::uint32_t> order);
    // What a header click does: the same column again reverses the direction, another column
    // sorts ascending; then sorts.
    void ColumnClick(int column);

  private:
    std::size_t Slot(std::size_t i) const { return i < gapBegin_ ? i : i + gapSize_; }
    void RemoveRun(std::size_t first, std::size_t count);
    void MoveGapTo(std::size_t index) const;
    void CloseGap() const;

    // The rows with a gap of unused slots at [gapBegin_, gapBegin_ + gapSize_). A removal moves
    // the gap to where it happens instead of moving every row behind it, so the deletion run,
    // which removes a few rows per target while working forward through the list, pays for the
    // distance between two removals rather than for the whole list each time. Rows() and
    // every reordering close the gap first.
    mutable std::vector<DeleteCandidate> rows_;
    mutable std::size_t gapBegin_ = 0;
    mutable std::size_t gapSize_ = 0;
    int sortColumn_ = FolderColumn;
    int sortDirection_ = 1;
    ResultListObserver* observer_ = nullptr;
};

}  // namespace kelvane
