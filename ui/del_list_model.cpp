#include "ui/del_list_model.h"

#include <algorithm>

namespace kelvane {

namespace {

QString ShownText(const std::string& bytes) {
    // Display only: a name that is not UTF-8 shows replacement characters, while the row
    // keeps its bytes for every file operation.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

DelListModel::DelListModel(ResultList& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), announced_(rows.size()) {
    rows_.SetObserver(this);
    announceTimer_.setSingleShot(true);
    connect(&announceTimer_, &QTimer::timeout, this, &DelListModel::AnnounceAppended);
}

DelListModel::~DelListModel() {
    rows_.SetObserver(nullptr);
}

int DelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(announced_);
}

void DelListModel::SetAppendInterval(int milliseconds) {
    appendIntervalMs_ = milliseconds;
    if (milliseconds == 0) {
        AnnounceAppended();
    }
}

void DelListModel::AnnounceAppended() {
    announceTimer_.stop();
    sinceAnnounce_.start();
    if (announced_ >= rows_.size()) {
        return;
    }
    beginInsertRows({}, static_cast<int>(announced_), static_cast<int>(rows_.size() - 1));
    announced_ = rows_.size();
    endInsertRows();
}

int DelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant DelListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DeleteCandidate& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case NameColumn:
                return ShownText(row.name);
            case FolderColumn:
                return ShownText(row.folder);
            case ReasonColumn: {
                const std::string_view reason = ReasonText(row.reason);
                return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
            }
        }
        return {};
    }
    if (role == Qt::CheckStateRole && index.column() == NameColumn) {
        return row.checked ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool DelListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != NameColumn ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return false;
    }
    // Ticking never moves a row: the order changes only at the next sort.
    const bool checked = static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
    rows_.SetChecked(static_cast<std::size_t>(index.row()), checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags DelListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // ItemNeverHasChildren spares the tree view a look for children on every row.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant DelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case NameColumn:
            return QStringLiteral("ファイル名");
        case FolderColumn:
            return QStringLiteral("ディレクトリ名");
        case ReasonColumn:
            return QStringLiteral("削除理由");
    }
    return {};
}

void DelListModel::RowsAboutToBeAppended(std::size_t first, std::size_t count) {
    if (appendIntervalMs_ > 0) {
        return;  // announced in RowsAppended or later
    }
    // Rows still unannounced from a time of larger batches go in with these.
    beginInsertRows({}, static_cast<int>(announced_), static_cast<int>(first + count - 1));
    inserting_ = true;
}

void DelListModel::RowsAppended() {
    if (inserting_) {
        inserting_ = false;
        announced_ = rows_.size();
        endInsertRows();
        return;
    }
    if (announceTimer_.isActive()) {
        return;
    }
    const qint64 since = sinceAnnounce_.isValid() ? sinceAnnounce_.elapsed() : appendIntervalMs_;
    if (since >= appendIntervalMs_) {
        AnnounceAppended();
    } else {
        announceTimer_.start(static_cast<int>(appendIntervalMs_ - since));
    }
}

void DelListModel::RowsAboutToBeRemoved(std::size_t first, std::size_t count) {
    AnnounceAppended();
    beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
    removing_ = count;
}

void DelListModel::RowsRemoved() {
    announced_ -= removing_;
    removing_ = 0;
    endRemoveRows();
}

void DelListModel::LayoutAboutToChange() {
    AnnounceAppended();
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

void DelListModel::LayoutChanged() {
    const auto& all = rows_.Rows();
    const int column = rows_.SortColumn();
    const int direction = rows_.SortDirection();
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
}

void DelListModel::AboutToReset() {
    announceTimer_.stop();
    beginResetModel();
}

void DelListModel::Reset() {
    announced_ = rows_.size();
    endResetModel();
}

}  // namespace kelvane
