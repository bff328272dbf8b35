#include "ui/main_form.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <utility>

#include "engine/progress.h"
#include "platform/files.h"
#include "storage/rule_file.h"
#include "storage/settings.h"
#include "ui/about_box.h"
#include "ui/del_list_model.h"
#include "ui/del_list_view.h"
#include "ui/del_preview.h"
#include "ui/dir_select.h"
#include "ui/file_info_dialog.h"
#include "ui/file_manager.h"
#include "ui/message_box.h"
#include "ui/pri_set.h"
#include "ui/shown_text.h"
#include "ui/status_bar.h"
#include "ui/text_strip.h"

namespace kelvane {

namespace {

QPushButton* CommandButton(const QString& name, const QString& caption, int left, int width,
                           QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(left, 16, width, 33);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TMainForm::TMainForm(const std::string& programPath, MainFormServices services, QWidget* parent)
    : QMainWindow(parent),
      lister_(services.lister),
      trash_(services.trash),
      opener_(services.opener),
      runs_(std::make_unique<RunController>(*this, lister_, trash_)) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("KELVANE"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(640, 480);
    resize(652, 620);
    setMouseTracking(true);

    BuildMenus();

    pageControl_ = new QTabWidget;
    pageControl_->setObjectName(QStringLiteral("PageControl"));
    pageControl_->setMouseTracking(true);
    pageControl_->addTab(BuildMainPage(), QStringLiteral("検索と削除"));
    auto* tabSheet = new QWidget;
    tabSheet->setObjectName(QStringLiteral("TabSheet1"));
    // The rule page has no pointer hints: its movements must not reach the page control.
    tabSheet->setAttribute(Qt::WA_NoMousePropagation);
    auto* tabLayout = new QVBoxLayout(tabSheet);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    rulePage_ = new RulePage(rules_, tabSheet);
    tabLayout->addWidget(rulePage_);
    pageControl_->addTab(tabSheet, QStringLiteral("削除の制限"));
    connect(pageControl_, &QTabWidget::currentChanged, this, [this] { PageControlChanging(); });

    statusBar_ = new StatusBar;
    statusBar_->setObjectName(QStringLiteral("StatusBar"));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageControl_, 1);
    layout->addWidget(statusBar_);
    setCentralWidget(central);

    for (QWidget* w : {static_cast<QWidget*>(pageControl_), mainPage_, panel1_}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    installEventFilter(this);
    connect(runs_.get(), &RunController::WorkersSettled, this,
            [this] { ReleaseDeletionLockWhenDone(); });
    connect(runs_.get(), &RunController::SortingChanged, model_, &DelListModel::SetTicksLocked);

    LoadStartupFiles(programPath);
}

TMainForm::~TMainForm() {
    closing_ = true;
    runs_->WaitForWorkers(true);
    runs_->FinishSort(false);  // the sorting thread reads rows_
    // The view, the model and the rule page refer to rows_ and rules_: let them go before
    // those members do (children would otherwise outlive them, being deleted by QWidget).
    delete centralWidget();
    delete model_;
}

void TMainForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("MenuFile"));
    auto add = [this](QMenu* menu, const char* name, const QString& caption,
                      void (TMainForm::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    add(file, "MenuLocation", QStringLiteral("検索位置指定(&L)...."), &TMainForm::SetLocate);
    file->addSeparator();
    menuSearch_ = add(file, "MenuSearch", QStringLiteral("検索する(&F)"), &TMainForm::SearchClick);
    menuDelete_ = add(file, "MenuDelete", QStringLiteral("削除する(&D)"), &TMainForm::DeleteClick);
    menuPreview_ =
        add(file, "MenuPreview", QStringLiteral("削除の確認(&P)"), &TMainForm::PreviewClick);
    menuAbort_ = add(file, "MenuAbort", QStringLiteral("中断する(&A)"), &TMainForm::StopClick);
    menuUndo_ = add(file, "MenuUndo", QStringLiteral("元に戻す(&U)"), &TMainForm::MenuUndoClick);
    menuUndo_->setEnabled(false);
    file->addSeparator();
    add(file, "MenuPriSet", QStringLiteral("優先順位設定'(&S)...."), &TMainForm::MenuPriSetClick);
    file->addSeparator();
    add(file, "MenuExit", QStringLiteral("終了(&X)"), &TMainForm::FinishClick);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    add(help, "MenuAbout", QStringLiteral("KELVANEについて(&A)...."), &TMainForm::MenuAboutClick);

    pMenu_ = new QMenu(this);
    pMenu_->setObjectName(QStringLiteral("PMenu"));
    QAction* open = add(pMenu_, "FOpen", QStringLiteral("開く(&O)"), &TMainForm::DoFOpen);
    pMenu_->setDefaultAction(open);  // shown bold, as the double-click's command
    add(pMenu_, "DelFromList", QStringLiteral("ﾘｽﾄから削除(&D)"), &TMainForm::DelFromListClick);
    add(pMenu_, "DelThisFile", QStringLiteral("ﾌァｲﾙ削除"), &TMainForm::DelThisFileClick);
    pMenu_->addSeparator()->setObjectName(QStringLiteral("N1"));
    add(pMenu_, "FProperty", QStringLiteral("ﾌﾟﾛﾊﾟﾃｨ(&R)"), &TMainForm::FPropertyClick);
    // The commands on every selected row come after those on one.
    pMenu_->addSeparator();
    QAction* check = pMenu_->addAction(QStringLiteral("チェックを付ける"));
    check->setObjectName(QStringLiteral("CheckSelected"));
    connect(check, &QAction::triggered, this, [this] { CheckSelectedClick(true); });
    QAction* uncheck = pMenu_->addAction(QStringLiteral("チェックを外す"));
    uncheck->setObjectName(QStringLiteral("UncheckSelected"));
    connect(uncheck, &QAction::triggered, this, [this] { CheckSelectedClick(false); });
    QMenu* byReason = pMenu_->addMenu(QStringLiteral("理由で選択"));
    byReason->setObjectName(QStringLiteral("SelectByReason"));
    byReason->menuAction()->setObjectName(QStringLiteral("SelectByReason"));
    for (DeleteReason reason : {DeleteReason::EmptyDirectory, DeleteReason::ZeroSizeFile,
                                DeleteReason::LoneFile, DeleteReason::ForcedTarget}) {
        const std::string_view text = ReasonText(reason);
        QAction* action = byReason->addAction(Shown(text));
        action->setObjectName(QStringLiteral("SelectReason%1").arg(static_cast<int>(reason)));
        connect(action, &QAction::triggered, this, [this, reason] { SelectReasonClick(reason); });
    }
    pMenu_->addSeparator();
    QAction* copy =
        add(pMenu_, "CopyPaths", QStringLiteral("パスをコピー"), &TMainForm::CopyPathsClick);
    copy->setShortcut(QKeySequence::Copy);  // shown in the menu; the list itself takes Ctrl+C
    copy->setShortcutContext(Qt::WidgetShortcut);
    add(pMenu_, "OpenFolder", QStringLiteral("フォルダを開く"), &TMainForm::OpenFolderClick);
}

QWidget* TMainForm::BuildMainPage() {
    mainPage_ = new QWidget;
    mainPage_->setObjectName(QStringLiteral("MainPage"));

    selectDirShow_ = new TextStrip(mainPage_);
    selectDirShow_->setObjectName(QStringLiteral("SelectDirShow"));
    selectDirShow_->setFixedHeight(22);
    selectDirShow_->setMouseTracking(true);
    selectDirShow_->installEventFilter(this);

    filter_ = new QLineEdit(mainPage_);
    filter_->setObjectName(QStringLiteral("Filter"));
    filter_->setPlaceholderText(QStringLiteral("名前とフォルダで絞り込み (Ctrl+F)"));
    filter_->setClearButtonEnabled(true);
    filter_->installEventFilter(this);
    // Typing goes on for a moment before the list is filtered: a million rows once, not per key.
    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    filterTimer_->setInterval(150);
    connect(filterTimer_, &QTimer::timeout, this, [this] { FilterChanged(); });
    connect(filter_, &QLineEdit::textChanged, filterTimer_, qOverload<>(&QTimer::start));
    // Alt+S searches from any page: on the rule page the button's own mnemonic is hidden with
    // the button, and the key would reach a rule line as a letter.
    auto* searchKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_S), this);
    connect(searchKey, &QShortcut::activated, this, [this] {
        if (search_->isEnabled()) {
            pageControl_->setCurrentWidget(mainPage_);
            SearchClick();
        }
    });
    // Only while the button is hidden: where it is shown, its mnemonic takes the key.
    connect(pageControl_, &QTabWidget::currentChanged, searchKey, [this, searchKey] {
        searchKey->setEnabled(pageControl_->currentWidget() != mainPage_);
    });
    searchKey->setEnabled(false);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        pageControl_->setCurrentWidget(mainPage_);
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });

    model_ = new DelListModel(rows_);
    delList_ = new DelListView(mainPage_);
    delList_->setObjectName(QStringLiteral("DelList"));
    delList_->setModel(model_);
    connect(model_, &DelListModel::SparedChanged, delList_->viewport(),
            qOverload<>(&QWidget::update));
    delList_->header()->resizeSection(ColumnPlace(ListColumn::Name), 135);
    delList_->header()->resizeSection(ColumnPlace(ListColumn::Folder), 315);
    delList_->header()->resizeSection(ColumnPlace(ListColumn::Reason), 135);
    delList_->header()->resizeSection(ColumnPlace(ListColumn::Size), 90);
    delList_->header()->resizeSection(ColumnPlace(ListColumn::Modified), 125);
    // The folder, elided in the middle, is what wants room: it takes the window's width beyond
    // the designed total.
    delList_->SetStretchColumn(ColumnPlace(ListColumn::Folder), 315);
    connect(delList_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (const auto column = ColumnAt(section)) {
            DelListColumnClick(*column);
        }
    });
    // The header shows the order the rows are in, whoever sorted them.
    connect(model_, &DelListModel::Sorted, delList_->header(), &QHeaderView::setSortIndicator);
    delList_->header()->setSortIndicator(ColumnPlace(ListColumn::Folder), Qt::AscendingOrder);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model_, signal, this, [this] { ShowListCounts(); });
    }
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { ShowListCounts(); });
    connect(model_, &DelListModel::ChecksEdited, this, [this] { ShowListCounts(); });
    connect(delList_, &DelListView::PointerMoved, this,
            [this](QPoint position) { DelListMouseMove(position.y()); });
    connect(delList_, &DelListView::DoubleClicked, this, [this] { DoFOpen(); });
    connect(delList_, &DelListView::CopyWanted, this, [this] { CopyPathsClick(); });
    connect(delList_, &DelListView::ContextMenuWanted, this, [this](QPoint globalPosition) {
        if (popupAttached_) {
            pMenu_->popup(globalPosition);
        }
    });

    panel1_ = new QWidget(mainPage_);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFixedHeight(88);
    search_ =
        CommandButton(QStringLiteral("Search"), QStringLiteral("検索する(&S)"), 8, 137, panel1_);
    delete_ =
        CommandButton(QStringLiteral("Delete"), QStringLiteral("削除する(&D)"), 152, 137, panel1_);
    preview_ = CommandButton(QStringLiteral("Preview"), QStringLiteral("削除の確認(&P)"), 152, 137,
                             panel1_);
    preview_->move(152, 51);  // under 削除する, whose place in the row is fixed
    stop_ =
        CommandButton(QStringLiteral("Stop"), QStringLiteral("中断する(&A)"), 296, 137, panel1_);
    finish_ =
        CommandButton(QStringLiteral("Finish"), QStringLiteral("終了(&X)"), 445, 140, panel1_);
    finish_->setFocusPolicy(Qt::StrongFocus);
    stop_->setEnabled(false);
    connect(search_, &QPushButton::clicked, this, [this] { SearchClick(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(preview_, &QPushButton::clicked, this, [this] { PreviewClick(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(finish_, &QPushButton::clicked, this, [this] { FinishClick(); });

    auto* layout = new QVBoxLayout(mainPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(selectDirShow_);
    layout->addWidget(filter_);
    layout->addWidget(delList_, 1);
    layout->addWidget(panel1_);
    return mainPage_;
}

void TMainForm::LoadStartupFiles(const std::string& programPath) {
    const SettingsPaths paths = DeriveSettingsPaths(programPath);
    iniFilePath_ = paths.iniFilePath;
    int iniError = 0;
    const Settings settings =
        LoadSettings(iniFilePath_, paths.defaultRuleFilePath, CurrentDirectory(), iniError);
    if (iniError != 0) {
        ShowReadWarning(this, iniFilePath_, iniError);
    }
    rules_.ruleFilePath = settings.ruleFilePath;
    searchRoot_ = settings.searchRoot;
    move(settings.posX, settings.posY);
    resize(settings.width, settings.height);
    sPriority_ = settings.sPriority;
    dPriority_ = settings.dPriority;

    // A file read only in part works with what was read, and is never saved over.
    const RuleFileLoad load = LoadStartupRules(rules_.ruleFilePath, rules_.nodel, rules_.xdel);
    rules_.guard.Loaded(rules_.ruleFilePath, load);
    if (load.outcome == RuleFileRead::Incomplete) {
        ShowReadWarning(this, rules_.ruleFilePath, load.error);
    }
    rulePage_->Refresh();

    selectDirShow_->SetText(Shown(searchRoot_));
    ProgressTotal = 0;
    ProgressCurrent = 0;
    rows_.SetSortState(ListColumn::Folder, SortOrder::Ascending);
}

void TMainForm::SetDialogs(TAboutBox* about, TFileInfoDialog* fileInfo, TPriSettingForm* priSet,
                           TDirSelectDialog* dirSelect) {
    aboutBox_ = about;
    fileInfoDialog_ = fileInfo;
    priSettingForm_ = priSet;
    dirSelectDialog_ = dirSelect;
}

void TMainForm::TidyRules() {
    TidyRuleList(rules_.nodel);
    TidyRuleList(rules_.xdel);
}

void TMainForm::SetSearchRoot(const std::string& root) {
    searchRoot_ = root;
    selectDirShow_->SetText(Shown(searchRoot_));
}

bool TMainForm::StartIn(const std::string& folder) {
    // Opened as the search will open it (a link the user named is followed).
    const OpenedFolder opened = lister_.Open(folder, LinkAtPath::Follow);
    if (!opened) {
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("フォルダ %1 を開けません: %2\n検索位置は %3 のままです。")
                           .arg(Shown(folder), Shown(ErrorText(opened.error)), Shown(searchRoot_)),
                       kErrorBoxName, Qt::WindowModal);
        return false;
    }
    SetSearchRoot(folder);
    return true;
}

// ---- Sorting ----

void TMainForm::SortRows() {
    runs_->SortList(nullptr);
}

// ---- Commands ----

void TMainForm::SearchClick() {
    if (runs_->Phase() != RunPhase::Idle) {
        return;
    }
    runs_->FinishSort();
    rows_.Clear();
    for (MovedRows& rows : lastMovedRows_) {
        rows.clear();
    }
    TidyRules();
    rulePage_->Refresh();
    unreadable_.clear();
    runs_->StartSearch();
}

void TMainForm::DeleteClick() {
    if (runs_->Phase() != RunPhase::Idle || !TakeDeletionLock()) {
        return;
    }
    runs_->StartDeletion([this](DeletionOptions& options) { WriteJournalAhead(options); });
}

void TMainForm::PreviewClick() {
    if (runs_->Phase() != RunPhase::Idle || previewDialog_) {
        return;
    }
    runs_->FinishSort();
    auto* dialog =
        new TDelPreview(rows_.Rows(), rows_.SearchRoot(), ProcessTrashEnvironment(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    previewDialog_ = dialog;
    // Modal: the rows stay as previewed until the dialog closes, so 削除する plans them again
    // into the same targets.
    connect(dialog, &QDialog::accepted, this, [this] { DeleteClick(); });
    dialog->open();
}

void TMainForm::StopClick() {
    // MenuAbort is always enabled: it acts only while a run is active.
    runs_->Stop();
}

void TMainForm::FinishClick() {
    close();
}

void TMainForm::MenuAboutClick() {
    if (aboutBox_ != nullptr) {
        aboutBox_->exec();
    }
}

void TMainForm::SetLocate() {
    if (dirSelectDialog_ == nullptr) {
        return;
    }
    dirSelectDialog_->SetTitle(QStringLiteral("検索位置指定"));
    QString error;
    if (!dirSelectDialog_->SetDirectory(searchRoot_, error)) {
        ShowStandardError(this, error);
        return;
    }
    if (dirSelectDialog_->exec() != QDialog::Accepted) {
        return;
    }
    SetSearchRoot(dirSelectDialog_->GetDirectory());
}

void TMainForm::MenuPriSetClick() {
    if (priSettingForm_ == nullptr) {
        return;
    }
    priSettingForm_->SetClasses(sPriority_, dPriority_);
    if (priSettingForm_->exec() != QDialog::Accepted) {
        return;
    }
    sPriority_ = priSettingForm_->SearchClass();
    dPriority_ = priSettingForm_->DeleteClass();
}

void TMainForm::StopForClosing() {
    // A deletion waiting for its list to be sorted never starts.
    runs_->FinishSort(false);
    StopClick();
    // A worker may still run although Stop is disabled: one past its last step (a search
    // about to show its end box) or one whose first step has not run yet. It must not
    // touch the window once the files are saved.
    runs_->WaitForWorkers(true);
}

bool TMainForm::WriteSettingsFile() {
    Settings settings;
    settings.ruleFilePath = rules_.ruleFilePath;
    settings.searchRoot = searchRoot_;
    settings.posX = pos().x();
    settings.posY = pos().y();
    settings.width = width();
    settings.height = height();
    settings.sPriority = sPriority_;
    settings.dPriority = dPriority_;
    return SaveSettings(iniFilePath_, settings);
}

bool TMainForm::WriteRuleFile() {
    TidyRules();
    rulePage_->Refresh();
    // A rule file read only in part is never saved over: the rules not read would be lost.
    if (!rules_.guard.MayReplace(rules_.ruleFilePath)) {
        return false;
    }
    return SaveRuleFile(rules_.ruleFilePath, rules_.nodel, rules_.xdel);
}

bool TMainForm::FormClose() {
    StopForClosing();
    if (!WriteSettingsFile()) {
        ShowStandardError(this, Shown(SettingsWriteError(iniFilePath_)));
        return false;
    }
    if (!WriteRuleFile()) {
        const bool unread = !rules_.guard.MayReplace(rules_.ruleFilePath);
        // A window of its own, so it stays up after the main window has gone and the program
        // ends when it is closed.
        QMessageBox* box = ShowMessageBox(nullptr, QMessageBox::Critical,
                                          Shown(RuleFileWriteError(rules_.ruleFilePath)),
                                          kErrorBoxName, Qt::NonModal);
        if (unread) {
            box->setInformativeText(QStringLiteral(
                "読み込めなかったルールを失わないよう、このファイルは置き換えません。"));
        }
    }
    return true;
}

bool TMainForm::SessionEnd() {
    StopForClosing();
    bool saved = true;
    // Both files are tried whatever became of the first: the program ends either way.
    if (!WriteSettingsFile()) {
        std::fprintf(stderr, "kelvane: %s\n", SettingsWriteError(iniFilePath_).c_str());
        saved = false;
    }
    if (!WriteRuleFile()) {
        std::fprintf(stderr, "kelvane: %s\n", RuleFileWriteError(rules_.ruleFilePath).c_str());
        saved = false;
    }
    closing_ = true;
    hide();
    return saved;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormClose()) {
        closing_ = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- Result list ----

std::optional<std::size_t> TMainForm::SelectedRow() const {
    // The current row when it is selected, else the first selected row (never the list of
    // every selected index: that may be a million rows).
    const QModelIndex current = delList_->currentIndex();
    int viewRow = -1;
    if (current.isValid() && delList_->selectionModel()->isRowSelected(current.row())) {
        viewRow = current.row();
    } else if (const auto ranges = delList_->SelectedRanges(); !ranges.empty()) {
        viewRow = ranges.front().first;
    }
    // A row a run has just removed may still be shown for a moment: it is no longer in the
    // list, so it counts as no row.
    return model_->ListIndex(viewRow);
}

void TMainForm::FilterChanged() {
    filterTimer_->stop();
    model_->SetFilter(filter_->text());
    ShowListCounts();
}

void TMainForm::ShowListCounts() {
    if (!model_->Filtered()) {
        statusBar_->SetListText(QString());
        return;
    }
    QString text =
        QStringLiteral("%1 件中 %2 件を表示").arg(model_->ListRows()).arg(model_->ShownRows());
    if (const std::size_t hidden = model_->HiddenCheckedRows(); hidden != 0) {
        text += QStringLiteral("、非表示のチェック済み %1 件").arg(hidden);
    }
    statusBar_->SetListText(text);
}

void TMainForm::CopyPathsClick() {
    QString text;
    std::string path;
    for (const auto& [first, last] : delList_->SelectedRanges()) {
        for (int r = first; r <= last; ++r) {
            if (model_->ListIndex(r)) {
                CandidatePath(*model_->RowAt(r), path);
                if (!text.isEmpty()) {
                    text += QLatin1Char('\n');
                }
                text += Shown(path);
            }
        }
    }
    if (!text.isEmpty()) {
        QGuiApplication::clipboard()->setText(text);
    }
}

void TMainForm::OpenFolderClick() {
    const auto row = SelectedRow();
    if (!row) {
        return;
    }
    const std::string path = CandidatePath(rows_[*row]);
    if (ShowInFileManager(path)) {
        return;
    }
    // The folder the row lies in (a folder row's own parent).
    std::string folder = path.substr(0, path.rfind('/'));
    if (folder.empty()) {
        folder = "/";
    }
    if (!opener_.Open(folder)) {
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("%1 を開けませんでした。").arg(Shown(folder)), kErrorBoxName,
                       Qt::WindowModal);
    }
}

void TMainForm::CheckSelectedClick(bool checked) {
    model_->SetChecks(delList_->SelectedRanges(), checked);
}

void TMainForm::SelectReasonClick(DeleteReason reason) {
    // Adjacent rows of the reason make one range of the selection.
    QItemSelection selection;
    const int rows = model_->rowCount();
    const int last = model_->columnCount() - 1;
    for (int r = 0; r < rows;) {
        const DeleteCandidate* row = model_->RowAt(r);
        if (!model_->ListIndex(r) || row->Reason() != reason) {
            ++r;
            continue;
        }
        int end = r + 1;
        while (end < rows && model_->ListIndex(end) && model_->RowAt(end)->Reason() == reason) {
            ++end;
        }
        selection.append(QItemSelectionRange(model_->index(r, 0), model_->index(end - 1, last)));
        r = end;
    }
    delList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!selection.isEmpty()) {
        delList_->selectionModel()->setCurrentIndex(selection.first().topLeft(),
                                                    QItemSelectionModel::NoUpdate);
        delList_->scrollTo(selection.first().topLeft());
    }
}

void TMainForm::DelListColumnClick(ListColumn column) {
    // A header click: the same column again reverses the direction, another sorts ascending.
    const SortOrder direction =
        column == rows_.SortColumn() ? Reversed(rows_.SortDirection()) : SortOrder::Ascending;
    rows_.SetSortState(column, direction);
    runs_->SortList(nullptr);
}

void TMainForm::DelListMouseMove(int y) {
    statusBar_->SetMessage(QString());
    popupAttached_ = false;
    if (const DeleteCandidate* row = model_->RowAt(delList_->RowAtHeight(y))) {
        statusBar_->SetMessage(Shown(CandidatePath(*row)));
        popupAttached_ = true;
    }
}

void TMainForm::DoFOpen() {
    const auto row = SelectedRow();
    if (!row) {
        return;
    }
    const std::string path = CandidatePath(rows_[*row]);
    if (!opener_.Open(path)) {
        // No application took it (none is set for the type, or it could not start): the
        // desktop says nothing then, so the window does.
        ShowMessageBox(
            this, QMessageBox::Warning,
            QStringLiteral("%1 を開けませんでした。\nこの種類のファイルを開くアプリケーシ"
                           "ョンが設定されていない可能性があります。")
                .arg(Shown(path)),
            kErrorBoxName, Qt::WindowModal);
    }
}

void TMainForm::DelFromListClick() {
    runs_->FinishSort();
    const auto row = SelectedRow();
    if (row) {
        rows_.Remove(*row);
    }
}

void TMainForm::DelThisFileClick() {
    runs_->FinishSort();
    const auto row = SelectedRow();
    if (!row) {
        return;
    }
    if (!TakeDeletionLock()) {
        return;
    }
    const std::string path = CandidatePath(rows_[*row]);
    const TrashResult result = MoveRowIfUnchanged(trash_, rows_[*row], rows_.SearchRoot());
    if (!result.ok) {
        ReleaseDeletionLock();
        // The entry is still on disk, so its row stays, unticked as a run leaves it.
        rows_.UntickIndexes({*row});
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("%1 をごみ箱に移せませんでした。\n%2")
                           .arg(Shown(path), Shown(result.error)),
                       kTrashFailedBoxName, Qt::WindowModal);
        return;
    }
    MovedRows removed{rows_[*row]};
    rows_.Remove(*row);
    if (!result.record.nameInTrash.empty()) {
        RememberMoved({result.record}, {std::move(removed)});
    }
    ReleaseDeletionLock();
}

void TMainForm::FPropertyClick() {
    const auto row = SelectedRow();
    if (!row || fileInfoDialog_ == nullptr) {
        return;
    }
    fileInfoDialog_->SetInfoPath(CandidatePath(rows_[*row]));
    fileInfoDialog_->exec();
}

// ---- Hints ----

void TMainForm::FormMouseMove() {
    statusBar_->SetMessage(QString());
}

void TMainForm::PageControlChanging() {
    statusBar_->SetMessage(QString());
}

void TMainForm::SelectDirShowMouseMove() {
    statusBar_->SetMessage(QStringLiteral("ダブルクリックすると場所を指定できます"));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            filter_->clear();
            FilterChanged();
            return true;
        }
        return false;
    }
    if (watched == selectDirShow_) {
        if (event->type() == QEvent::MouseMove) {
            SelectDirShowMouseMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            SetLocate();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove && (watched == this || watched == pageControl_ ||
                                               watched == mainPage_ || watched == panel1_)) {
        FormMouseMove();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- RunHost ----

void TMainForm::SetRunActive(bool active) {
    runs_->SetRunActive(active);
    // While a run changes the list, the view follows a few times a second (refresh_policy.h).
    model_->SetUpdateInterval(active ? kListRowsMs : 0);
    search_->setEnabled(!active);
    delete_->setEnabled(!active);
    preview_->setEnabled(!active);
    menuSearch_->setEnabled(!active);
    menuDelete_->setEnabled(!active);
    menuPreview_->setEnabled(!active);
    menuUndo_->setEnabled(!active && !lastMoved_.empty());
    stop_->setEnabled(active);
    // A deletion's progress is counted out beside the bar; a search's counts only the root's
    // entries, which would tell the user little.
    statusBar_->ShowCounts(active && runs_->Deleting());
    if (!active) {
        rulePage_->RefreshReach();  // the last counts of a search that ended
    }
}

std::shared_ptr<RuleReach> TMainForm::RuleReachFor(const std::string& root) {
    auto reach = std::make_shared<RuleReach>(rules_.nodel, rules_.xdel, root);
    rulePage_->SetReach(reach);
    return reach;
}

void TMainForm::ShowFolderText(const std::string& text) {
    // The folder being walked changes dozens of times a second: shown a few times a second.
    // Texts outside a run (the row count at its end) are shown at once.
    if (runs_->Phase() == RunPhase::Running) {
        selectDirShow_->SetTextSoon(Shown(text));
    } else {
        selectDirShow_->SetText(Shown(text));
    }
}

void TMainForm::ShowStatusText(const std::string& text) {
    // A deletion names each target: shown a few times a second while it runs.
    if (runs_->Phase() == RunPhase::Running) {
        statusBar_->SetMessageSoon(Shown(text));
    } else {
        statusBar_->SetMessage(Shown(text));
    }
}

void TMainForm::ProgressChanged() {
    statusBar_->ProgressChanged();
}

void TMainForm::SearchEnded() {
    if (closing_) {
        return;
    }
    // Not modal: the window stays usable while the box is open, and the box goes with the
    // window when the window closes.
    QMessageBox* box = ShowMessageBox(this, QMessageBox::NoIcon, QStringLiteral("検索終了"),
                                      kSearchEndBoxName, Qt::NonModal);
    if (!unreadable_.empty()) {
        QString details = QStringLiteral("読み込めなかったフォルダ (%1):").arg(unreadable_.size());
        for (const ReadFailure& failure : unreadable_) {
            // A mount point is not an error of the folder: the search does not cross into
            // another file system, and says so in words.
            details += QLatin1Char('\n') + Shown(failure.folder) + QStringLiteral(": ") +
                       (failure.error == OtherDeviceError ? QStringLiteral("別のファイルシステム")
                                                          : Shown(ErrorText(failure.error)));
        }
        SetDetails(box, details);
    }
    unreadable_.clear();
}

void TMainForm::FoldersUnreadable(const std::vector<ReadFailure>& failures) {
    unreadable_.insert(unreadable_.end(), failures.begin(), failures.end());
}

void TMainForm::TrashFailed(const std::vector<TrashFailure>& failures) {
    if (failures.empty() || closing_) {
        return;
    }
    // One line a target; a run that failed wholesale (a file system without a trash) would
    // make a box nobody reads, so the list stops after kListedFailures.
    constexpr std::size_t kListedFailures = 1000;
    QString details;
    for (std::size_t i = 0; i < failures.size() && i < kListedFailures; ++i) {
        if (!details.isEmpty()) {
            details += QLatin1Char('\n');
        }
        details += Shown(failures[i].path) + QStringLiteral(": ") + Shown(failures[i].reason);
    }
    if (failures.size() > kListedFailures) {
        details += QStringLiteral("\nほか %1 件").arg(failures.size() - kListedFailures);
    }
    QMessageBox* box =
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("%1 件をごみ箱に移せませんでした。").arg(failures.size()),
                       kTrashFailedBoxName, Qt::WindowModal);
    box->setInformativeText(Shown(failures.front().path) + QStringLiteral(": ") +
                            Shown(failures.front().reason) +
                            (failures.size() > 1 ? QStringLiteral(" ほか") : QString()));
    SetDetails(box, details);
}

}  // namespace kelvane
