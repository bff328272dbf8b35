// One rule list as a one-column table: the rules are shown and edited in place, and the list
// keeps itself in CompareRules order whenever a rule's text is set.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <memory>

#include "engine/rules.h"

namespace kelvane {

class RuleListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // `rules` is owned by the caller (the main window's rule state) and must outlive the model.
    RuleListModel(RuleList& rules, QString columnTitle, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A committed in-place edit: the text is normalised before the rule takes it, and the list
    // sorts itself again. Nothing is tidied: a rule edited to nothing stays as an empty row
    // until the list is next tidied.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Sorts the rules by CompareRules (stable), keeping the view's selection and current row
    // on the same rules.
    void SortRules();
    // Shows the rules again after they were changed directly (added, loaded, tidied).
    void Reload();
    // Runs `change` on the rules while the views know the model is being rebuilt.
    template <typename Change>
    void ChangeRules(Change&& change) {
        beginResetModel();
        change(rules_);
        endResetModel();
    }

    const RuleList& Rules() const { return rules_; }

    // The text of ReachRole: how many entries of the last search the rule decided ("123 件");
    // empty for a rule that search did not have.
    static constexpr int ReachRole = Qt::UserRole + 1;
    // The reach of the last search (null: none yet), read for the rules of `kind`. A rule it
    // found sweeping (matching the search root, or deciding more than half of the entries)
    // gets a warning icon and a tooltip that says so; every counted rule a tooltip with its
    // count.
    void SetReach(std::shared_ptr<const RuleReach> reach, RuleReach::Kind kind);
    // The counts changed (the search counts as it walks): every row is shown again.
    void ReachChanged();

  private:
    QVariant ReachData(const std::string& rule, int role) const;

    bool IsRow(const QModelIndex& index) const;

    RuleList& rules_;
    QString columnTitle_;
    std::shared_ptr<const RuleReach> reach_;
    RuleReach::Kind kind_ = RuleReach::Kind::Nodel;
};

}  // namespace kelvane
