#include "ui/rule_page.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>

#include "storage/rule_file.h"
#include "ui/message_box.h"
#include "ui/rule_list_model.h"

namespace kelvane {

namespace {

// Heights of the strips and the width of the caption panels left of the add boxes.
constexpr int FileStripHeight = 60;      // Panel24
constexpr int AddNoStripHeight = 40;     // Panel15
constexpr int AddForceStripHeight = 41;  // Panel22
constexpr int CaptionWidth = 70;         // Panel16, Panel23

// Draws the grid lines of a rule list: a line under each row and right of each cell.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        // How many entries of the last search the rule decided, at the right of its cell.
        const QString reach = index.data(RuleListModel::ReachRole).toString();
        if (!reach.isEmpty()) {
            painter->setPen(option.palette.color(QPalette::PlaceholderText));
            painter->drawText(option.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                              reach);
        }
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

QLabel* MakeCaption(const QString& text, QWidget* parent, int height) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setGeometry(0, 0, CaptionWidth, height);
    return label;
}

}  // namespace

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

int AddRuleFromEdit(int key, RuleList& rules, std::string text) {
    if (!IsEnterKey(key)) {
        return 1;
    }
    NormalizeRule(text);
    if (text.empty()) {
        return 0;
    }
    rules.push_back(std::move(text));
    SortRuleList(rules);
    TidyRuleList(rules);
    return 0;
}

RulePage::RulePage(RuleState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("SettingPanel"));
    nodelModel_ = new RuleListModel(state_.nodel, QStringLiteral("削除対象外"), this);
    fdelModel_ = new RuleListModel(state_.xdel, QStringLiteral("強制削除"), this);

    // The rule-file row along the top.
    panel24_ = new QWidget(this);
    panel24_->setObjectName(QStringLiteral("Panel24"));
    label4_ = new QLabel(QStringLiteral("設定ファイル"), panel24_);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setGeometry(8, 34, 96, 18);
    cfgNameInput_ = new QLineEdit(panel24_);
    cfgNameInput_->setObjectName(QStringLiteral("CfgNameInput"));
    cfgNameInput_->setGeometry(112, 26, 329, 26);
    cfgNameInput_->installEventFilter(this);
    cfgSelect_ = new QPushButton(QStringLiteral("ファイル選択"), panel24_);
    cfgSelect_->setObjectName(QStringLiteral("cfg_select"));
    cfgSelect_->setGeometry(446, 19, 113, 33);
    connect(cfgSelect_, &QPushButton::clicked, this, [this] { cfg_selectClick(); });

    // The left half: NODEL rules.
    addNoListPanel_ = new QWidget(this);
    addNoListPanel_->setObjectName(QStringLiteral("AddNoListPanel"));
    panel15_ = new QWidget(addNoListPanel_);
    panel15_->setObjectName(QStringLiteral("Panel15"));
    label2_ = MakeCaption(QStringLiteral("対象外に追加"), panel15_, AddNoStripHeight);
    label2_->setObjectName(QStringLiteral("Label2"));
    addNoPanel_ = new QWidget(panel15_);
    addNoPanel_->setObjectName(QStringLiteral("AddNoPanel"));
    addNo_ = new QLineEdit(addNoPanel_);
    addNo_->setObjectName(QStringLiteral("AddNo"));
    addNo_->installEventFilter(this);
    nodelList_ = MakeRuleList(addNoListPanel_, nodelModel_);
    nodelList_->setObjectName(QStringLiteral("NodelList"));

    // The right half: XDEL rules.
    addForceListPanel_ = new QWidget(this);
    addForceListPanel_->setObjectName(QStringLiteral("AddForceListPanel"));
    panel22_ = new QWidget(addForceListPanel_);
    panel22_->setObjectName(QStringLiteral("Panel22"));
    label3_ = MakeCaption(QStringLiteral("強制削除に追加"), panel22_, AddForceStripHeight);
    label3_->setObjectName(QStringLiteral("Label3"));
    addForcePanel_ = new QWidget(panel22_);
    addForcePanel_->setObjectName(QStringLiteral("AddForcePanel"));
    addForce_ = new QLineEdit(addForcePanel_);
    addForce_->setObjectName(QStringLiteral("AddForce"));
    addForce_->installEventFilter(this);
    fdelList_ = MakeRuleList(addForceListPanel_, fdelModel_);
    fdelList_->setObjectName(QStringLiteral("FdelList"));

    resize(636, 527);
}

RulePage::~RulePage() = default;

QTreeView* RulePage::MakeRuleList(QWidget* parent, RuleListModel* model) {
    auto* view = new QTreeView(parent);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setItemsExpandable(false);
    view->setSortingEnabled(false);  // the model keeps its own CompareRules order
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // In place, the usual way: a click on the highlighted rule, or F2.
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    view->setItemDelegate(new GridDelegate(view));
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->header()->resizeSection(0, ColumnWidth);
    return view;
}

void RulePage::Refresh() {
    nodelModel_->Reload();
    fdelModel_->Reload();
}

void RulePage::SetReach(std::shared_ptr<const RuleReach> reach) {
    nodelModel_->SetReach(reach, RuleReach::Kind::Nodel);
    fdelModel_->SetReach(std::move(reach), RuleReach::Kind::Xdel);
}

void RulePage::RefreshReach() {
    nodelModel_->ReachChanged();
    fdelModel_->ReachChanged();
}

bool RulePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only Enter acts, whatever Shift, Ctrl or Alt; it is taken here so no default button
        // of the window sees it. Other keys are the edit box's own.
        if (IsEnterKey(key)) {
            if (watched == addNo_) {
                AddKeyDown(key, addNo_, state_.nodel, nodelModel_);
                return true;
            }
            if (watched == addForce_) {
                AddKeyDown(key, addForce_, state_.xdel, fdelModel_);
                return true;
            }
            if (watched == cfgNameInput_) {
                CfgNameInputKeyDown(key);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RulePage::AddKeyDown(int key, QLineEdit* edit, RuleList& rules, RuleListModel* model) {
    // A rule is text the user typed; it is matched against names, which are UTF-8 here.
    std::string text = edit->text().toUtf8().toStdString();
    int result = 1;
    model->ChangeRules([&](RuleList&) { result = AddRuleFromEdit(key, rules, std::move(text)); });
    if (result == 0) {
        edit->clear();
    }
}

void RulePage::CfgNameInputKeyDown(int key) {
    if (!IsEnterKey(key)) {
        return;
    }
    // Exactly as typed, neither normalised nor trimmed: a name without a folder refers to the
    // current directory at the moment the file is read or written.
    state_.ruleFilePath = QFile::encodeName(cfgNameInput_->text()).toStdString();
    LoadRuleFile();
}

bool RulePage::cfg_selectClick() {
    if (cfgDialog_ == nullptr) {
        cfgDialog_ = new QFileDialog(this);
        cfgDialog_->setObjectName(QStringLiteral("CfgDialog"));
        // Qt's own dialog behaves the same on every desktop.
        cfgDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        cfgDialog_->setAcceptMode(QFileDialog::AcceptOpen);
        // The file need not exist: a new name starts a new rule file, written at close.
        cfgDialog_->setFileMode(QFileDialog::AnyFile);
        cfgDialog_->setNameFilter(QStringLiteral("すべて (*)"));
        cfgDialog_->setDefaultSuffix(QStringLiteral("cfg"));
        cfgDialog_->setSizeGripEnabled(true);
        cfgDialog_->setDirectory(QDir::currentPath());
    }
    if (cfgDialog_->exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = cfgDialog_->selectedFiles();
    if (chosen.isEmpty()) {
        return false;
    }
    // The next opening shows this pick again.
    cfgDialog_->selectFile(chosen.first());
    state_.ruleFilePath = QFile::encodeName(chosen.first()).toStdString();
    cfgNameInput_->setText(chosen.first());
    LoadRuleFile();
    return true;
}

void RulePage::LoadRuleFile() {
    // Appended to what the lists hold, each rule sorted in at once; nothing is tidied, so a
    // file loaded twice shows its rules twice until the next tidy.
    RuleFileLoad load;
    nodelModel_->ChangeRules([this, &load](RuleList&) {
        fdelModel_->ChangeRules([this, &load](RuleList&) {
            load = kelvane::LoadRuleFile(state_.ruleFilePath, state_.nodel, state_.xdel, false);
        });
    });
    state_.guard.Loaded(state_.ruleFilePath, load);
    if (load.outcome == RuleFileRead::Incomplete) {
        ShowReadWarning(this, state_.ruleFilePath, load.error);
    }
}

void RulePage::FormResize() {
    const int w = width();
    const int h = height();
    panel24_->setGeometry(0, 0, w, FileStripHeight);
    const int half = w / 2;  // rounds toward zero
    const int listHeight = std::max(0, h - FileStripHeight);
    addNoListPanel_->setGeometry(0, FileStripHeight, half, listHeight);
    addForceListPanel_->setGeometry(half, FileStripHeight, w - half, listHeight);

    panel15_->setGeometry(0, 0, half, AddNoStripHeight);
    addNoPanel_->setGeometry(CaptionWidth, 0, std::max(0, half - CaptionWidth), AddNoStripHeight);
    addNo_->setGeometry(6, 4, std::max(0, addNoPanel_->width() - 20), 26);
    nodelList_->setGeometry(0, AddNoStripHeight, half, std::max(0, listHeight - AddNoStripHeight));

    const int right = w - half;
    panel22_->setGeometry(0, 0, right, AddForceStripHeight);
    addForcePanel_->setGeometry(CaptionWidth, 0, std::max(0, right - CaptionWidth),
                                AddForceStripHeight);
    addForce_->setGeometry(6, 5, std::max(0, addForcePanel_->width() - 10), 26);
    fdelList_->setGeometry(0, AddForceStripHeight, right,
                           std::max(0, listHeight - AddForceStripHeight));
}

void RulePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void RulePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
}

}  // namespace kelvane
