// The item model of the result list: a flat table over the engine's ResultList.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/result_list.h"
#include "ui/refresh_policy.h"
#include "ui/spared_marks.h"

namespace kelvane {

// Shows the rows of a ResultList in five columns (name, folder, reason, size, modification
// time) with the tick as the check box of column 0. The model never reorders rows itself: the list
// is sorted only by ResultList::Sort (DelListCompare), and the model follows through the observer
// interface.
//
// The view's rows are the list's places (see ResultListObserver). Rows reach the view one way:
// appended rows are inserted, rows put back (ResultList::Insert) are inserted where they go,
// range by range, at once, and removed rows stay in the view as the list's tombstones (shown
// as they were, and no longer acted on by the commands) until an update of the view compacts
// the list, whose ranges of places taken out the view removes one by one. Every change the view
// is told of makes it lay out all its rows again and repaint, and a run changes the list
// hundreds of times a second (a search appends a batch per step, a deletion removes a target's
// rows per step). So, while the update interval is above 0, the view is updated at most once
// per interval (see ui/refresh_policy.h); at 0, after every change. Before a sort or a clear,
// and when the interval is set back to 0, the view is brought up to date first.
//
// A filter (SetFilter) shows only the rows whose name or folder holds a text: the view rows are
// then the places that match, in order. It changes what the view shows, never the list: the
// commands that act on every ticked row (Delete, the preview) still see them all. The rows are
// matched on their own bytes, not on a text made for each row, so a million rows filter in a
// fraction of a second.
//
// The ticked rows that Delete would leave as the ticks stand (the preview's rule, SparedMarks)
// are drawn in the disabled text colour, with a tooltip that names what spares them as the
// preview does; a view learns of new marks by SparedChanged. The marks are computed again
// after every change of the ticks and of the rows (removed, put back, appended outside a run),
// once the list has settled: while a run changes the list (an update interval above 0), only
// when the run has ended. A new search clears them.
// Thread: main thread only. The list must outlive the model.
class DelListModel final : public QAbstractTableModel, private ResultListObserver {
    Q_OBJECT
  public:
    // The texts of the size and time columns: "512 バイト", "1.5 KB", "2.0 MB", "1.2 GB"
    // (units of 1024, one decimal); local time as "yyyy/MM/dd HH:mm", empty for 0 (unknown).
    static QString SizeText(std::uint64_t bytes);
    static QString TimeText(std::int64_t seconds);

    explicit DelListModel(ResultList& rows, QObject* parent = nullptr);
    ~DelListModel() override;

    // 0 (the default): every change reaches the view at once. Above 0: at most one update
    // per ListRowsIntervalMs(milliseconds, rows the view holds); the last change within that
    // time after it came.
    void SetUpdateInterval(int milliseconds);
    // Brings the view up to date now.
    void UpdateView();
    // While locked, the ticks cannot be changed (the list is being sorted by them elsewhere).
    void SetTicksLocked(bool locked) { ticksLocked_ = locked; }

    // The ticked rows that Delete would leave, and what spares each.
    const SparedMarks& Spared() const { return spared_; }
    // From this many rows on the marks are computed on a thread of their own.
    void SetBackgroundMarkRows(std::size_t rows) { spared_.SetBackgroundRows(rows); }
    // The marks do not yet follow the last change (waiting for the event loop, the end of a
    // run or a computation).
    bool MarksPending() const { return marksQueued_ || marksWanted_ || spared_.Computing(); }

    // The row a view row shows (a removed row still shown included); nullptr outside the rows.
    const DeleteCandidate* RowAt(int viewRow) const;
    // The list index of a view row; none for a removed row or outside the rows.
    std::optional<std::size_t> ListIndex(int viewRow) const;

    // Shows only the rows whose name or folder holds `text`, whatever the case of its
    // letters; the empty text shows every row. The view is reset.
    void SetFilter(const QString& text);
    bool Filtered() const { return filtered_; }
    // The rows of the list (removed rows still shown left out), those shown, and the ticked
    // rows the filter hides.
    std::size_t ListRows() const { return rows_.size(); }
    std::size_t ShownRows() const;
    std::size_t HiddenCheckedRows() const;
    // Whether a row's name or folder holds the filter's text (true without a filter).
    bool Matches(const DeleteCandidate& row) const;
    // Ticks the rows of the view rows [first, last] of each range, all of them when any was
    // unticked, else unticks them all (removed rows still shown are left out); the view is told
    // once. False, changing nothing, while the ticks are locked or no row is in the ranges.
    bool ToggleChecks(const std::vector<std::pair<int, int>>& viewRanges);
    // Ticks (or unticks) every row of the ranges; told to the view once.
    bool SetChecks(const std::vector<std::pair<int, int>>& viewRanges, bool checked);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  signals:
    // The list has been sorted (the order the rows are in now).
    void Sorted(int column, Qt::SortOrder order);
    // Some ticks changed (by the user or a run).
    void ChecksEdited();
    // Other rows are marked as rows Delete would leave (ForegroundRole, ToolTipRole of any
    // row may differ): a view repaints the rows it shows. Told this way, not by dataChanged.
    void SparedChanged();

  private:
    void RowsAppended(std::size_t first) override;
    void AboutToInsert(std::size_t first, std::size_t count) override;
    void RowsInserted(std::size_t first, std::size_t count) override;
    bool RowsTombstoned() override;
    void AboutToRemove(std::size_t first, std::size_t count) override;
    void RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) override;
    void AboutToReorder() override;
    void Reordered() override;
    void AboutToClear() override;
    void Cleared() override;
    void ChecksChanged() override;

    // A change came: the view follows now or within the update interval.
    void ScheduleUpdate();
    // The ticks or the rows changed: the marks are computed again from the event loop (the
    // list may be in the middle of a change), or at the end of a run.
    void MarksWanted();
    // Computes the marks of the rows as they are now.
    void RecomputeMarks();
    // New marks are in force: the view repaints what it shows.
    void MarksChanged();
    // Of the places [first, first + count) taken out, the last one the view knows; none when
    // the view knows none of them.
    std::optional<std::size_t> LastKnown(std::size_t first, std::size_t count) const;
    // The place a view row shows (the same number without a filter).
    std::size_t PlaceOf(int viewRow) const {
        return filtered_ ? shown_[static_cast<std::size_t>(viewRow)]
                         : static_cast<std::size_t>(viewRow);
    }
    // The places the view knows that match the filter, found again.
    void Refilter();

    // A row the view holds on to (selection, current row) across a sort.
    struct HeldRow {
        QPersistentModelIndex index;
        DeleteCandidate row;
    };

    ResultList& rows_;
    std::vector<HeldRow> held_;
    // The places the view knows: its rows.
    std::size_t viewRows_ = 0;
    int updateIntervalMs_ = 0;
    // The filter: its text as typed, and folded for matching (ASCII letters in lower case;
    // `foldOnBytes` false when the text has other letters with a case, which are matched on
    // the texts as Qt folds them, a slower way). `shown_`: the places the view rows show,
    // ascending. `taking_`: the view is being reset around a compaction; `removing_`: the view
    // rows [first, second) of a range of places being taken out.
    QString filterText_;
    std::string needle_;
    bool foldOnBytes_ = true;
    bool filtered_ = false;
    std::vector<std::size_t> shown_;
    bool tombstones_ = false;
    bool taking_ = false;
    std::pair<std::size_t, std::size_t> removing_{0, 0};
    bool ticksLocked_ = false;
    RefreshGate gate_;
    SparedMarks spared_;
    bool marksQueued_ = false;  // a computation is posted to the event loop
    bool marksWanted_ = false;  // the list changed during a run: computed once the run ends
};

}  // namespace kelvane
