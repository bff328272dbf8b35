// The result list's view: a table of whole rows with grid lines that reports pointer movement,
// double-clicks and context-menu requests to its window. Long texts are elided in the middle
// (a path keeps its start and its end) and shown whole as the cell's tooltip.
//
// A table, not a tree: a tree view lays out every row again on each insertion and each sort
// (a tenth of a second at a million rows), where a table's rows of one height cost it nothing.
#pragma once

#include <QTableView>
#include <utility>
#include <vector>

namespace kelvane {

// Thread: main thread.
class DelListView final : public QTableView {
    Q_OBJECT
  public:
    explicit DelListView(QWidget* parent = nullptr);

    // The column header.
    QHeaderView* header() const { return horizontalHeader(); }

    // The model row at a height of the viewport, hit-tested near the list's left edge so that
    // only the pointer's height picks the row; -1 where there is no row.
    int RowAtHeight(int y) const;
    // The tooltip of the cell at a point of the viewport: the cell's whole text when the cell
    // shows it elided, then the model's tooltip of the cell (ToolTipRole) when it has one; the
    // empty text when there is neither.
    QString ToolTipAt(QPoint position) const;
    // The column that takes whatever width the view has beyond its other columns, never
    // narrower than `minimum`; it follows each resize of the view, and the user may still
    // resize it and every other column by hand meanwhile.
    void SetStretchColumn(int section, int minimum);
    // The selected rows as ranges of view rows [first, last], top first.
    std::vector<std::pair<int, int>> SelectedRanges() const;
    // Ticks or unticks the selected rows as Space does; false when nothing changed.
    bool ToggleSelectedChecks();
    void FitStretchColumn();

  signals:
    // The pointer moved over the rows' area (viewport coordinates).
    void PointerMoved(QPoint position);
    // A double-click anywhere in the rows' area.
    void DoubleClicked();
    // The context-menu key or right button (global position).
    void ContextMenuWanted(QPoint globalPosition);
    // Ctrl+C in the list (the window copies the paths of the selected rows).
    void CopyWanted();

  private:
    int stretchSection_ = -1;
    int stretchMinimum_ = 0;

  protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl+C asks for the selected rows' paths (CopyWanted).
    // Space ticks or unticks the selected rows (the current row when none is selected),
    // whichever column holds the focus: all ticked when any was unticked, else all unticked.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Typing a name finds it in the first column, whichever column holds the focus.
    void keyboardSearch(const QString& search) override;
};

}  // namespace kelvane
