#include "ui/del_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include "ui/del_list_model.h"

namespace kelvane {

DelListView::DelListView(QWidget* parent) : QTableView(parent) {
    // One height for all rows, so the view never measures rows one by one (a million rows
    // must scroll smoothly); no row numbers.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(
        std::max(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this),
                 fontMetrics().height()) +
        4);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Click, Shift+click, Ctrl+click and Ctrl+A pick the rows Space and the pop-up menu act on.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // sorted only by the program, through its own comparison
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(true);
    setTextElideMode(Qt::ElideMiddle);
}

int DelListView::RowAtHeight(int y) const {
    const QModelIndex index = indexAt(QPoint(5, y));
    return index.isValid() ? index.row() : -1;
}

QString DelListView::ToolTipAt(QPoint position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        return {};
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // The room the delegate gives the text: the cell less its margins, and less the check box
    // in the name column.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    if (index.data(Qt::CheckStateRole).isValid()) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    }
    const QRect room = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const bool elided = fontMetrics().horizontalAdvance(text) > room.width() - 2 * margin;
    // The model's own tip (why a ticked row stays) under the whole text of an elided cell.
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty()) {
        return elided ? text : QString();
    }
    return elided ? text + QLatin1Char('\n') + tip : tip;
}

void DelListView::SetStretchColumn(int section, int minimum) {
    stretchSection_ = section;
    stretchMinimum_ = minimum;
    FitStretchColumn();
}

void DelListView::FitStretchColumn() {
    QHeaderView* h = header();
    if (stretchSection_ < 0 || stretchSection_ >= h->count()) {
        return;
    }
    int others = 0;
    for (int section = 0; section < h->count(); ++section) {
        if (section != stretchSection_ && !h->isSectionHidden(section)) {
            others += h->sectionSize(section);
        }
    }
    h->resizeSection(stretchSection_, std::max(stretchMinimum_, viewport()->width() - others));
}

void DelListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitStretchColumn();
}

bool DelListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport(),
                               visualRect(indexAt(help->pos())));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

std::vector<std::pair<int, int>> DelListView::SelectedRanges() const {
    std::vector<std::pair<int, int>> ranges;
    if (selectionModel() == nullptr) {
        return ranges;
    }
    // The selection's ranges, not its indexes: Ctrl+A on a million rows is one range.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        ranges.emplace_back(range.top(), range.bottom());
    }
    std::sort(ranges.begin(), ranges.end());
    // Ranges of single cells of one row (a selection made cell by cell) overlap: merged.
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

bool DelListView::ToggleSelectedChecks() {
    auto* list = qobject_cast<DelListModel*>(model());
    if (list == nullptr) {
        return false;
    }
    std::vector<std::pair<int, int>> ranges = SelectedRanges();
    if (ranges.empty() && currentIndex().isValid()) {
        ranges.emplace_back(currentIndex().row(), currentIndex().row());
    }
    return list->ToggleChecks(ranges);
}

void DelListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        ToggleSelectedChecks();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        emit CopyWanted();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DelListView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    emit PointerMoved(event->position().toPoint());
    event->accept();  // the page below must not take it as its own movement
}

void DelListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit DoubleClicked();
    }
}

void DelListView::contextMenuEvent(QContextMenuEvent* event) {
    emit ContextMenuWanted(event->globalPos());
    event->accept();
}

void DelListView::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0) {
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                          QItemSelectionModel::NoUpdate);
    }
    QTableView::keyboardSearch(search);
}

}  // namespace kelvane
