/*
 * Presents a rule list owned elsewhere as an editable one-column table. The model keeps no copy:
 * data reads the caller's list, and setData writes a normalised rule into it and then sorts.
 * Changes made to the list by other means need ChangeRules around them or Reload after them, or
 * the views keep stale rows. Counts come from a shared RuleReach looked up by the rule's text, not
 * its row, so sorting leaves them with their rules.
 */
#include "ui/rule_list_model.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "ui/shown_text.h"

namespace kelvane {

RuleListModel::RuleListModel(RuleList& rules, QString columnTitle, QObject* parent)
    : QAbstractTableModel(parent), rules_(rules), columnTitle_(std::move(columnTitle)) {}

int RuleListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no rows below them.
    return parent.isValid() ? 0 : static_cast<int>(rules_.size());
}

int RuleListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

bool RuleListModel::IsRow(const QModelIndex& index) const {
    // An index of another model, such as a proxy, is refused because its row could name a
    // different rule here.
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0 &&
           index.row() < rowCount();
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    if (!IsRow(index)) {
        return {};
    }
    const std::string& rule = rules_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return Shown(rule);
    }
    return ReachData(rule, role);
}

QVariant RuleListModel::ReachData(const std::string& rule, int role) const {
    // Roles that have nothing to do with the counts leave before the lookup.
    if (!reach_ || (role != ReachRole && role != Qt::ToolTipRole && role != Qt::DecorationRole)) {
        return {};
    }
    const std::size_t at = reach_->Find(kind_, rule);
    if (at == RuleReach::NotFound) {
        return {};
    }
    const auto count = static_cast<qulonglong>(reach_->Count(kind_, at));
    const bool sweeping = reach_->Sweeping(kind_, at);
    switch (role) {
        case ReachRole:
            return QStringLiteral("%1 件").arg(count);
        case Qt::DecorationRole:
            return sweeping ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)
                            : QVariant();
        case Qt::ToolTipRole: {
            QString text =
                kind_ == RuleReach::Kind::Nodel
                    ? QStringLiteral("前回の検索でこの規則が残した項目: %1 件").arg(count)
                    : QStringLiteral("前回の検索でこの規則が強制削除の対象にした項目: %1 件")
                          .arg(count);
            // A match of the search root takes precedence over the share of entries, so a tooltip
            // carries at most one of the two warnings.
            if (reach_->MatchesRoot(kind_, at)) {
                text += QStringLiteral(
                    "\n注意: "
                    "この規則は検索場所そのものに一致します。検索場所の下のすべての項目に効きます"
                    "。");
            } else if (sweeping) {
                // The first arg fills %1 with the total and the second fills %2 with this rule's
                // count: 600 of 1000 reads "1000 件中 600 件".
                text += QStringLiteral(
                            "\n注意: この規則は検索で調べた項目の半分より多く (%1 件中 %2 件) "
                            "に一致しました。")
                            .arg(static_cast<qulonglong>(reach_->Entries()))
                            .arg(count);
            }
            return text;
        }
    }
    return {};
}

void RuleListModel::SetReach(std::shared_ptr<const RuleReach> reach, RuleReach::Kind kind) {
    reach_ = std::move(reach);
    kind_ = kind;
    ReachChanged();
}

void RuleListModel::ReachChanged() {
    // Without rows the last row would be -1 and both indexes invalid, so nothing is sent.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0),
                         {ReachRole, Qt::ToolTipRole, Qt::DecorationRole});
    }
}

QVariant RuleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) {
        return columnTitle_;
    }
    return {};
}

Qt::ItemFlags RuleListModel::flags(const QModelIndex& index) const {
    if (!IsRow(index)) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

bool RuleListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !IsRow(index)) {
        return false;
    }
    // A reference into the list itself. SortRules moves the strings about, so it is used only
    // before that call.
    std::string& rule = rules_[static_cast<std::size_t>(index.row())];
    const QString text = value.toString();
    // A rule read from a file may hold bytes that are not UTF-8; when the user commits its
    // text unchanged, its own bytes are kept rather than the shown stand-in characters.
    std::string edited = text == Shown(rule) ? rule : text.toUtf8().toStdString();
    rule = NormalizeRule(edited);
    // Sent before sorting, while `index` still names the row of the edited rule.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    SortRules();
    return true;
}

void RuleListModel::SortRules() {
    std::vector<int> order(rules_.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts row numbers rather than the rules, so that the views can be told where each row went.
    // Equal rules keep their order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return CompareRules(rules_[static_cast<std::size_t>(a)],
                            rules_[static_cast<std::size_t>(b)]) < 0;
    });
    // The numbers started as 0, 1, 2 and so on, so they are still ascending exactly when no rule
    // has to move.
    if (std::is_sorted(order.begin(), order.end())) {
        return;  // already in order: nothing moves
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The reverse of `order`, which gives the old row for each new one. If the rules b, c, a sort
    // to a, b, c, `order` is 2, 0, 1 and this becomes 1, 2, 0.
    std::vector<int> newRowOf(order.size());
    RuleList sorted;
    sorted.reserve(rules_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        sorted.push_back(std::move(rules_[static_cast<std::size_t>(order[i])]));
    }
    rules_ = std::move(sorted);
    // Read only after layoutAboutToBeChanged, since views may store their selection as persistent
    // indexes in answer to it. Remapping them is what keeps the selection on the same rules.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void RuleListModel::Reload() {
    // The list has already changed by now; the empty reset makes the views read everything again.
    // Unlike SortRules it maps no indexes, so selection and current row are lost.
    beginResetModel();
    endResetModel();
}

}  // namespace kelvane
