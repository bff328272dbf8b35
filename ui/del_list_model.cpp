#include "ui/del_list_model.h"

#include <QDateTime>
#include <algorithm>
#include <climits>

namespace kelvane {

namespace {

QString ShownText(std::string_view bytes) {
    // Display only: a name that is not UTF-8 shows replacement characters, while the row
    // keeps its bytes for every file operation.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QString DelListModel::SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024;
    if (bytes < kKilo) {
        return QStringLiteral("%1 バイト").arg(bytes);
    }
    static const char* const kUnits[] = {"KB", "MB", "GB"};
    double value = static_cast<double>(bytes) / kKilo;
    std::size_t unit = 0;
    // Above 1023.95 a value would read "1024.0": it goes to the next unit (GB the last).
    while (value >= 1023.95 && unit + 1 < std::size(kUnits)) {
        value /= kKilo;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(kUnits[unit]));
}

QString DelListModel::TimeText(std::int64_t seconds) {
    if (seconds == 0) {
        return {};
    }
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

DelListModel::DelListModel(ResultList& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), gate_([this] { UpdateView(); }) {
    rows_.SetObserver(this);
    viewRows_ = rows_.size();
}

DelListModel::~DelListModel() {
    rows_.SetObserver(nullptr);
}

// ---- View rows and list rows ----

const DeleteCandidate* DelListModel::RowAt(int viewRow) const {
    if (viewRow < 0 || static_cast<std::size_t>(viewRow) >= viewRows_) {
        return nullptr;
    }
    return &rows_.AtPlace(static_cast<std::size_t>(viewRow));
}

std::optional<std::size_t> DelListModel::ListIndex(int viewRow) const {
    if (viewRow < 0 || static_cast<std::size_t>(viewRow) >= viewRows_) {
        return std::nullopt;
    }
    return rows_.LiveIndexAt(static_cast<std::size_t>(viewRow));
}

bool DelListModel::ToggleChecks(const std::vector<std::pair<int, int>>& viewRanges) {
    if (ticksLocked_) {
        return false;
    }
    // A first pass decides, a second sets: a million rows, one change for the view.
    bool anyUnticked = false;
    bool anyRow = false;
    for (const auto& [first, last] : viewRanges) {
        for (int r = first; r <= last && !anyUnticked; ++r) {
            if (ListIndex(r)) {
                anyRow = true;
                anyUnticked = !RowAt(r)->Checked();
            }
        }
    }
    return anyRow && SetChecks(viewRanges, anyUnticked);
}

bool DelListModel::SetChecks(const std::vector<std::pair<int, int>>& viewRanges, bool checked) {
    if (ticksLocked_) {
        return false;
    }
    int top = INT_MAX;
    int bottom = -1;
    for (const auto& [first, last] : viewRanges) {
        for (int r = first; r <= last; ++r) {
            if (const auto index = ListIndex(r)) {
                rows_.SetChecked(*index, checked);
                top = std::min(top, r);
                bottom = std::max(bottom, r);
            }
        }
    }
    if (bottom < 0) {
        return false;
    }
    constexpr int name = ColumnPlace(ListColumn::Name);
    emit dataChanged(index(top, name), index(bottom, name), {Qt::CheckStateRole});
    emit ChecksEdited();
    return true;
}

// ---- Bringing the view up to date ----

void DelListModel::SetUpdateInterval(int milliseconds) {
    updateIntervalMs_ = milliseconds;
    if (milliseconds == 0) {
        UpdateView();
    }
}

void DelListModel::ScheduleUpdate() {
    if (updateIntervalMs_ == 0) {
        UpdateView();
    } else {
        gate_.Changed(ListRowsIntervalMs(updateIntervalMs_, viewRows_));
    }
}

void DelListModel::UpdateView() {
    gate_.Shown();
    rows_.Compact();  // the removed rows leave the view, range by range (below)
    // Then the rows appended meanwhile.
    if (viewRows_ < rows_.size()) {
        beginInsertRows({}, static_cast<int>(viewRows_), static_cast<int>(rows_.size() - 1));
        viewRows_ = rows_.size();
        endInsertRows();
    }
}

// ---- Observer of the list ----

void DelListModel::RowsAppended(std::size_t) {
    ScheduleUpdate();  // the view inserts whatever lies beyond the rows it knows
}

bool DelListModel::RowsTombstoned() {
    if (updateIntervalMs_ == 0) {
        return false;  // the list compacts at once, and the view follows
    }
    ScheduleUpdate();
    return true;
}

std::optional<std::size_t> DelListModel::LastKnown(std::size_t first, std::size_t count) const {
    // Rows appended and removed again before the view saw them just go.
    if (first >= viewRows_) {
        return std::nullopt;
    }
    return std::min(first + count, viewRows_) - 1;
}

void DelListModel::AboutToRemove(std::size_t first, std::size_t count) {
    if (const auto last = LastKnown(first, count)) {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(*last));
    }
}

void DelListModel::RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) {
    if (const auto last = LastKnown(first, removed.size())) {
        viewRows_ -= *last - first + 1;
        endRemoveRows();
    }
}

void DelListModel::AboutToReorder() {
    UpdateView();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The view keeps only a handful of rows (current, selected); remember their contents so
    // they can be found again after the sort.
    held_.clear();
    for (const QModelIndex& index : persistentIndexList()) {
        if (index.isValid()) {
            held_.push_back({index, rows_[static_cast<std::size_t>(index.row())]});
        }
    }
}

void DelListModel::Reordered() {
    const auto& all = rows_.Rows();
    const ListColumn column = rows_.SortColumn();
    const SortOrder direction = rows_.SortDirection();
    const auto before = [column, direction](const DeleteCandidate& a, const DeleteCandidate& b) {
        return DelListCompare(a, b, column, direction) < 0;
    };
    QModelIndexList from;
    QModelIndexList to;
    for (const HeldRow& held : held_) {
        // The list is sorted by this very order now: a binary search finds the rows with an
        // equal key, and the row itself is among them.
        auto it = std::lower_bound(all.begin(), all.end(), held.row, before);
        while (it != all.end() && !(*it == held.row) && !before(held.row, *it)) {
            ++it;
        }
        from.push_back(held.index);
        if (it != all.end() && *it == held.row) {
            to.push_back(index(static_cast<int>(it - all.begin()), held.index.column()));
        } else {
            to.push_back(QModelIndex());
        }
    }
    changePersistentIndexList(from, to);
    held_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit Sorted(ColumnPlace(column),
                direction == SortOrder::Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DelListModel::AboutToClear() {
    gate_.Cancel();
    beginResetModel();
}

void DelListModel::Cleared() {
    viewRows_ = rows_.size();
    endResetModel();
}

void DelListModel::ChecksChanged() {
    // The rows unticked may lie anywhere; the view repaints only what it shows.
    if (viewRows_ != 0) {
        constexpr int name = ColumnPlace(ListColumn::Name);
        emit dataChanged(index(0, name), index(static_cast<int>(viewRows_) - 1, name),
                         {Qt::CheckStateRole});
    }
}

// ---- QAbstractItemModel ----

int DelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(viewRows_);
}

int DelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ListColumnCount;
}

QVariant DelListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DeleteCandidate* row = RowAt(index.row());
    const std::optional<ListColumn> column = ColumnAt(index.column());
    if (role == Qt::DisplayRole && column) {
        switch (*column) {
            case ListColumn::Name:
                return ShownText(row->Name());
            case ListColumn::Folder:
                return ShownText(row->Folder());
            case ListColumn::Reason: {
                const std::string_view reason = ReasonText(row->Reason());
                return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
            }
            case ListColumn::Size:
                return SizeText(row->Bytes());
            case ListColumn::Modified:
                return TimeText(row->Modified());
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole && column == ListColumn::Size) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role == Qt::CheckStateRole && column == ListColumn::Name) {
        return row->Checked() ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool DelListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != ColumnPlace(ListColumn::Name) ||
        ticksLocked_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    const std::optional<std::size_t> listIndex = ListIndex(index.row());
    if (!listIndex) {
        return false;  // a removed row still shown: it is no longer in the list
    }
    // Ticking never moves a row: the order changes only at the next sort.
    const bool checked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    rows_.SetChecked(*listIndex, checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ChecksEdited();
    return true;
}

Qt::ItemFlags DelListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // ItemNeverHasChildren spares the tree view a look for children on every row.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == ColumnPlace(ListColumn::Name) && !ticksLocked_) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant DelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const std::optional<ListColumn> column = ColumnAt(section);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !column) {
        return {};
    }
    switch (*column) {
        case ListColumn::Name:
            return QStringLiteral("ファイル名");
        case ListColumn::Folder:
            return QStringLiteral("ディレクトリ名");
        case ListColumn::Reason:
            return QStringLiteral("削除理由");
        case ListColumn::Size:
            return QStringLiteral("サイズ");
        case ListColumn::Modified:
            return QStringLiteral("更新日時");
    }
    return {};
}

}  // namespace kelvane
