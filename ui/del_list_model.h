// The item model of the result list: a flat table over the engine's ResultList.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "engine/rows.h"

namespace kelvane {

// Shows the rows of a ResultList in three columns (name, folder, reason) with the tick as the
// check box of column 0. The model never reorders rows itself: the list is sorted only by
// ResultList::Sort (DelListCompare), and the model follows through the observer interface,
// one insertion per appended batch.
//
// While a search pours in rows, every insertion makes the view lay out all its rows again
// and repaint; so appended rows may be announced to the view in larger batches, at most one
// per append interval. Rows not yet announced are announced before any other change (a
// removal, a sort) and when the interval is set back to 0; the view never sees a row out of
// place. Thread: main thread only. The list must outlive the model.
class DelListModel final : public QAbstractTableModel, private ResultListObserver {
    Q_OBJECT
  public:
    explicit DelListModel(ResultList& rows, QObject* parent = nullptr);
    ~DelListModel() override;

    // 0 (the default): appended rows are announced at once. Above 0: at most one
    // announcement per `milliseconds`, the last rows within that time after they came.
    void SetAppendInterval(int milliseconds);
    // Announces the rows appended and not yet announced.
    void AnnounceAppended();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    void RowsAboutToBeAppended(std::size_t first, std::size_t count) override;
    void RowsAppended() override;
    void RowsAboutToBeRemoved(std::size_t first, std::size_t count) override;
    void RowsRemoved() override;
    void LayoutAboutToChange() override;
    void LayoutChanged() override;
    void AboutToReset() override;
    void Reset() override;

    // A row the view holds on to (selection, current row) across a sort.
    struct HeldRow {
        QPersistentModelIndex index;
        DeleteCandidate row;
    };

    ResultList& rows_;
    std::vector<HeldRow> held_;
    std::size_t announced_ = 0;  // rows the view knows of: always the first rows of the list
    bool inserting_ = false;
    std::size_t removing_ = 0;
    int appendIntervalMs_ = 0;
    QElapsedTimer sinceAnnounce_;
    QTimer announceTimer_;
};

}  // namespace kelvane
