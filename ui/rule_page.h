// The second page of the main window ("削除の制限"): both rule lists and the rule file.
#pragma once

#include <memory>

#include <QString>
#include <QWidget>
#include <string>

#include "engine/rules.h"
#include "storage/rule_file.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kelvane {

class RuleListModel;

// The rules and the rule-file path, owned by the main window; the page edits them in place.
struct RuleState {
    RuleList nodel;
    RuleList xdel;
    std::string ruleFilePath;
    // The rule files that were there but not read in full: never saved over.
    RuleFileGuard guard;
};

// Whether a key is Enter (the main keyboard's or the keypad's).
bool IsEnterKey(int key);

// Adds the text of an edit box as a rule. Returns 1 when `key` is not Enter (nothing done),
// else 0, whether a rule was added or not; the caller then empties the edit box. The text is
// normalised; an empty result adds nothing; otherwise the rule is appended, the list sorted
// by CompareRules and tidied, so a rule entered twice stays once.
int AddRuleFromEdit(int key, RuleList& rules, std::string text);

class RulePage : public QWidget {
    Q_OBJECT
  public:
    // `state` is owned by the main window and must outlive the page.
    RulePage(RuleState& state, QWidget* parent = nullptr);
    ~RulePage() override;

    // Shows the lists again after they were changed from outside (loaded, tidied).
    void Refresh();
    // The reach of the rules in the search that starts (see RuleListModel::SetReach), and a
    // repaint of it while and after that search counts.
    void SetReach(std::shared_ptr<const RuleReach> reach);
    void RefreshReach();

    // The controls, for the main window's tests and for screenshots.
    QTreeView* NodelList() const { return nodelList_; }
    QTreeView* FdelList() const { return fdelList_; }
    QLineEdit* AddNo() const { return addNo_; }
    QLineEdit* AddForce() const { return addForce_; }
    QLineEdit* CfgNameInput() const { return cfgNameInput_; }
    QPushButton* CfgSelect() const { return cfgSelect_; }
    QWidget* AddNoListPanel() const { return addNoListPanel_; }
    QWidget* AddForceListPanel() const { return addForceListPanel_; }
    // The rule-file dialog; made on the first click of "ファイル選択" and kept, so it
    // remembers the last file picked in this run. nullptr before that.
    QFileDialog* CfgDialog() const { return cfgDialog_; }

    // Runs the rule-file dialog (the click of cfg_select); on OK the picked file becomes the
    // rule file and its rules are merged in. Returns whether a file was picked.
    bool cfg_selectClick();

    static constexpr int ColumnWidth = 235;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QTreeView* MakeRuleList(QWidget* parent, RuleListModel* model);
    // Enter in AddNo / AddForce: see AddRuleFromEdit.
    void AddKeyDown(int key, QLineEdit* edit, RuleList& rules, RuleListModel* model);
    // Enter in CfgNameInput: the text as typed names the rule file, whose rules are merged in.
    void CfgNameInputKeyDown(int key);
    // Appends the rules of the file RuleFilePath names to both lists.
    void LoadRuleFile();
    // Lays out the panels: two halves (the left one half of the page, rounding down) and the
    // widths of the two add boxes.
    void FormResize();

    RuleState& state_;
    RuleListModel* nodelModel_ = nullptr;
    RuleListModel* fdelModel_ = nullptr;

    QWidget* panel24_ = nullptr;
    QLabel* label4_ = nullptr;
    QLineEdit* cfgNameInput_ = nullptr;
    QPushButton* cfgSelect_ = nullptr;
    QWidget* addNoListPanel_ = nullptr;
    QWidget* panel15_ = nullptr;
    QLabel* label2_ = nullptr;
    QWidget* addNoPanel_ = nullptr;
    QLineEdit* addNo_ = nullptr;
    QTreeView* nodelList_ = nullptr;
    QWidget* addForceListPanel_ = nullptr;
    QWidget* panel22_ = nullptr;
    QLabel* label3_ = nullptr;
    QWidget* addForcePanel_ = nullptr;
    QLineEdit* addForce_ = nullptr;
    QTreeView* fdelList_ = nullptr;
    QFileDialog* cfgDialog_ = nullptr;
};

}  // namespace kelvane
