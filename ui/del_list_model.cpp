#include "ui/del_list_model.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <climits>

#include "ui/del_preview.h"
#include "ui/shown_text.h"

namespace kelvane {

namespace {

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` holds `needle` (folded already), ASCII letters of `text` folded as compared.
bool HoldsFolded(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return true;
    }
    if (text.size() < needle.size()) {
        return false;
    }
    const char first = needle[0];
    const std::size_t lastStart = text.size() - needle.size();
    for (std::size_t i = 0; i <= lastStart; ++i) {
        if (FoldAscii(text[i]) != first) {
            continue;
        }
        std::size_t k = 1;
        while (k < needle.size() && FoldAscii(text[i + k]) == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return true;
        }
    }
    return false;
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
    connect(&spared_, &SparedMarks::Changed, this, [this] { MarksChanged(); });
    connect(&spared_, &SparedMarks::Wanted, this, [this] { MarksWanted(); });
}

DelListModel::~DelListModel() {
    rows_.SetObserver(nullptr);
}

// ---- View rows and list rows ----

const DeleteCandidate* DelListModel::RowAt(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount()) {
        return nullptr;
    }
    return &rows_.AtPlace(PlaceOf(viewRow));
}

std::optional<std::size_t> DelListModel::ListIndex(int viewRow) const {
    if (viewRow < 0 || viewRow >= rowCount()) {
        return std::nullopt;
    }
    return rows_.LiveIndexAt(PlaceOf(viewRow));
}

// ---- The filter ----

bool DelListModel::Matches(const DeleteCandidate& row) const {
    if (!filtered_) {
        return true;
    }
    if (foldOnBytes_) {
        return HoldsFolded(row.Name(), needle_) || HoldsFolded(row.Folder(), needle_);
    }
    return Shown(row.Name()).contains(filterText_, Qt::CaseInsensitive) ||
           Shown(row.Folder()).contains(filterText_, Qt::CaseInsensitive);
}

void DelListModel::Refilter() {
    shown_.clear();
    if (!filtered_) {
        return;
    }
    // The rows of one folder share its text: a folder is matched once for the run of rows
    // that share it (the list's usual order keeps them together).
    const char* lastFolder = nullptr;
    bool folderMatches = false;
    for (std::size_t place = 0; place < viewRows_; ++place) {
        const DeleteCandidate& row = rows_.AtPlace(place);
        const std::string_view folder = row.Folder();
        bool match = false;
        if (foldOnBytes_) {
            if (folder.data() != lastFolder) {
                lastFolder = folder.data();
                folderMatches = HoldsFolded(folder, needle_);
            }
            match = folderMatches || HoldsFolded(row.Name(), needle_);
        } else {
            match = Matches(row);
        }
        if (match) {
            shown_.push_back(place);
        }
    }
}

void DelListModel::SetFilter(const QString& text) {
    UpdateView();
    beginResetModel();
    filterText_ = text;
    filtered_ = !text.isEmpty();
    const QString folded = text.toCaseFolded();
    foldOnBytes_ = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 && (c.toLower() != c || c.toUpper() != c)) {
            foldOnBytes_ = false;
        }
    }
    const QByteArray bytes = folded.toUtf8();
    needle_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    Refilter();
    endResetModel();
}

std::size_t DelListModel::ShownRows() const {
    return filtered_ ? shown_.size() : viewRows_;
}

std::size_t DelListModel::HiddenCheckedRows() const {
    if (!filtered_) {
        return 0;
    }
    std::size_t hidden = 0;
    std::size_t next = 0;  // in shown_
    for (std::size_t place = 0; place < viewRows_; ++place) {
        const bool shown = next < shown_.size() && shown_[next] == place;
        next += shown ? 1 : 0;
        if (!shown && rows_.AtPlace(place).Checked() && rows_.LiveIndexAt(place)) {
            ++hidden;
        }
    }
    return hidden;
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
    RecomputeMarks();
    return true;
}

// ---- The rows Delete would leave ----

void DelListModel::MarksWanted() {
    if (updateIntervalMs_ != 0) {
        marksWanted_ = true;  // the window sets an interval only while a run changes the list
        return;
    }
    if (std::exchange(marksQueued_, true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { RecomputeMarks(); }, Qt::QueuedConnection);
}

void DelListModel::RecomputeMarks() {
    marksQueued_ = false;
    if (updateIntervalMs_ != 0) {
        marksWanted_ = true;
        return;
    }
    marksWanted_ = false;
    spared_.Recompute(rows_.Rows());
}

void DelListModel::MarksChanged() {
    // Not dataChanged over every row: a tree view answers that with a pass over all its rows
    // (a third of a second at 850,000 rows), where a repaint of the rows it shows will do.
    emit SparedChanged();
}

// ---- Bringing the view up to date ----

void DelListModel::SetUpdateInterval(int milliseconds) {
    updateIntervalMs_ = milliseconds;
    if (milliseconds == 0) {
        UpdateView();
        if (marksWanted_) {
            MarksWanted();
        }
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
    // A table view pays for each range of removed rows in proportion to all its rows.
    constexpr std::size_t kRangesToldOneByOne = 16;
    if (tombstones_ && (filtered_ || rows_.TombstoneRanges() > kRangesToldOneByOne)) {
        // A run's removals come in many ranges: the view is laid out anew once, not told of
        // (or, filtered, searched for) every range.
        beginResetModel();
        taking_ = true;
        rows_.Compact();
        taking_ = false;
        tombstones_ = false;
        viewRows_ = rows_.size();
        Refilter();
        endResetModel();
        return;
    }
    tombstones_ = false;
    rows_.Compact();  // the removed rows leave the view, range by range (below)
    // Then the rows appended meanwhile.
    if (viewRows_ < rows_.size() && filtered_) {
        std::vector<std::size_t> matching;
        for (std::size_t place = viewRows_; place < rows_.size(); ++place) {
            if (Matches(rows_.AtPlace(place))) {
                matching.push_back(place);
            }
        }
        viewRows_ = rows_.size();
        if (!matching.empty()) {
            const int first = static_cast<int>(shown_.size());
            beginInsertRows({}, first, first + static_cast<int>(matching.size()) - 1);
            shown_.insert(shown_.end(), matching.begin(), matching.end());
            endInsertRows();
        }
    } else if (viewRows_ < rows_.size()) {
        beginInsertRows({}, static_cast<int>(viewRows_), static_cast<int>(rows_.size() - 1));
        viewRows_ = rows_.size();
        endInsertRows();
    }
}

// ---- Observer of the list ----

void DelListModel::RowsAppended(std::size_t) {
    ScheduleUpdate();  // the view inserts whatever lies beyond the rows it knows
    MarksWanted();
}

void DelListModel::AboutToInsert(std::size_t first, std::size_t count) {
    // A range that lands among rows appended since the last update (a place the view does not
    // know yet) reaches the view with them. Filtered, the rows that match are known only once
    // they are in (RowsInserted).
    if (first <= viewRows_ && !filtered_) {
        beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
    }
}

void DelListModel::RowsInserted(std::size_t first, std::size_t count) {
    MarksWanted();
    if (first > viewRows_) {
        return;
    }
    if (!filtered_) {
        viewRows_ += count;
        endInsertRows();
        return;
    }
    std::vector<std::size_t> matching;
    for (std::size_t place = first; place < first + count; ++place) {
        if (Matches(rows_.AtPlace(place))) {
            matching.push_back(place);
        }
    }
    // The places behind the range move down by the rows put in first: the view still sees the
    // rows it knows, where they are now, until the insertion is told.
    const auto at = std::lower_bound(shown_.begin(), shown_.end(), first) - shown_.begin();
    for (auto it = shown_.begin() + at; it != shown_.end(); ++it) {
        *it += count;
    }
    viewRows_ += count;
    if (!matching.empty()) {
        beginInsertRows({}, static_cast<int>(at),
                        static_cast<int>(at) + static_cast<int>(matching.size()) - 1);
        shown_.insert(shown_.begin() + at, matching.begin(), matching.end());
        endInsertRows();
    }
}

bool DelListModel::RowsTombstoned() {
    if (updateIntervalMs_ == 0) {
        return false;  // the list compacts at once, and the view follows
    }
    tombstones_ = true;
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
    const auto last = LastKnown(first, count);
    if (!last || taking_) {
        return;
    }
    if (!filtered_) {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(*last));
        return;
    }
    // The view rows of the places taken out, if any of them is shown.
    const auto from = std::lower_bound(shown_.begin(), shown_.end(), first);
    const auto to = std::upper_bound(from, shown_.end(), *last);
    removing_ = {static_cast<std::size_t>(from - shown_.begin()),
                 static_cast<std::size_t>(to - shown_.begin())};
    if (removing_.first < removing_.second) {
        beginRemoveRows({}, static_cast<int>(removing_.first),
                        static_cast<int>(removing_.second) - 1);
    }
}

void DelListModel::RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) {
    MarksWanted();
    const auto last = LastKnown(first, removed.size());
    if (!last) {
        return;
    }
    const std::size_t known = *last - first + 1;
    viewRows_ -= known;
    if (taking_) {
        return;
    }
    if (!filtered_) {
        endRemoveRows();
        return;
    }
    // The places behind the range move up by the rows taken out.
    const auto from = shown_.begin() + static_cast<std::ptrdiff_t>(removing_.first);
    const auto to = shown_.begin() + static_cast<std::ptrdiff_t>(removing_.second);
    const auto behind = shown_.erase(from, to);
    for (auto it = behind; it != shown_.end(); ++it) {
        *it -= known;
    }
    if (removing_.first < removing_.second) {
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
        if (const DeleteCandidate* row = index.isValid() ? RowAt(index.row()) : nullptr) {
            held_.push_back({index, *row});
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
    Refilter();  // the same rows shown, at their new places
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
        std::optional<int> viewRow;
        if (it != all.end() && *it == held.row) {
            const auto place = static_cast<std::size_t>(it - all.begin());
            const auto shown = std::lower_bound(shown_.begin(), shown_.end(), place);
            if (!filtered_) {
                viewRow = static_cast<int>(place);
            } else if (shown != shown_.end() && *shown == place) {
                viewRow = static_cast<int>(shown - shown_.begin());
            }
        }
        if (viewRow) {
            to.push_back(index(*viewRow, held.index.column()));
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
    tombstones_ = false;
    Refilter();
    endResetModel();
    spared_.Clear();  // the marks of rows that are gone
    marksWanted_ = false;
}

void DelListModel::ChecksChanged() {
    // The rows unticked may lie anywhere; the view repaints only what it shows.
    if (rowCount() != 0) {
        constexpr int name = ColumnPlace(ListColumn::Name);
        emit dataChanged(index(0, name), index(rowCount() - 1, name), {Qt::CheckStateRole});
    }
    emit ChecksEdited();
    MarksWanted();
}

// ---- QAbstractItemModel ----

int DelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(filtered_ ? shown_.size() : viewRows_);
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
                return Shown(row->Name());
            case ListColumn::Folder:
                return Shown(row->Folder());
            case ListColumn::Reason:
                return Shown(ReasonText(row->Reason()));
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
    if (role == Qt::ForegroundRole || role == Qt::ToolTipRole) {
        // A row unticked since the marks were computed is no longer one Delete would leave.
        const std::string* sparedBy = row->Checked() ? spared_.SparedBy(*row) : nullptr;
        if (sparedBy == nullptr) {
            return {};
        }
        if (role == Qt::ForegroundRole) {
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        }
        return SparedReasonText(*sparedBy);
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
    RecomputeMarks();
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
