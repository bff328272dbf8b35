// The result list's view: a flat QTreeView with grid lines that reports pointer movement,
// double-clicks and context-menu requests to its window.
#pragma once

#include <QTreeView>

namespace kelvane {

// Thread: main thread.
class DelListView final : public QTreeView {
    Q_OBJECT
  public:
    explicit DelListView(QWidget* parent = nullptr);

    // The model row at a height of the viewport, hit-tested near the list's left edge so that
    // only the pointer's height picks the row; -1 where there is no row.
    int RowAtHeight(int y) const;

  signals:
    // The pointer moved over the rows' area (viewport coordinates).
    void PointerMoved(QPoint position);
    // A double-click anywhere in the rows' area.
    void DoubleClicked();
    // The context-menu key or right button (global position).
    void ContextMenuWanted(QPoint globalPosition);

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
};

}  // namespace kelvane
