// The main window: the result list, the commands, the status bar and the rule page.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "engine/run_host.h"
#include "platform/directory.h"
#include "platform/owned_fd.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "storage/deletion_journal.h"
#include "ui/del_preview.h"
#include "ui/rule_page.h"
#include "ui/run_controller.h"

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QMenu;
class QPushButton;
class QTabWidget;

namespace kelvane {

class DelListModel;
class DelListView;
class TextStrip;
class StatusBar;
class TAboutBox;
class TDirSelectDialog;
class TFileInfoDialog;
class TPriSettingForm;

// What the window works with, built by the program's entry (tests pass their own).
struct MainFormServices {
    const DirectoryLister& lister;  // the file system the search walks
    Trash& trash;                   // where deleted entries go
    ShellOpener& opener;            // opens a row with the desktop's application
};

// The main window, and the host of the search and deletion runs.
//
// Workers: a run is asked for by SearchClick or DeleteClick; its phase and its worker are
// kept by the window's RunController (ui/run_controller.h). The window waits for every worker
// before it closes or goes, so no worker touches it afterwards.
//
// Thread: main thread only (RunHost members are called inside the runs' steps).
class TMainForm final : public QMainWindow, public RunHost {
    Q_OBJECT
  public:
    // `programPath`: the program's own file; the settings file's path is derived from it.
    TMainForm(const std::string& programPath, MainFormServices services, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The dialogs, created after the main window; each may be absent (its command then does
    // nothing). Not owned.
    void SetDialogs(TAboutBox* about, TFileInfoDialog* fileInfo, TPriSettingForm* priSet,
                    TDirSelectDialog* dirSelect);

    // Commands.
    void SearchClick();
    void DeleteClick();
    // 削除の確認: opens the plan of DeleteClick for the rows as they stand (TDelPreview); its
    // 削除する starts DeleteClick on the same rows. Enabled when Delete is.
    void PreviewClick();
    // The preview dialog while it is open, else null.
    TDelPreview* PreviewDialog() const { return previewDialog_; }
    void StopClick();
    void FinishClick();
    void MenuAboutClick();
    void SetLocate();
    void MenuPriSetClick();
    // 元に戻す: puts every item of this window's last deletion (run or ﾌｧｲﾙ削除) back where it
    // was; the items that stay are listed in one box and kept for another try. Enabled when
    // there is something to put back and no run is active.
    void MenuUndoClick();
    // Closing: stops and waits for any worker, saves the settings and the rule file. Returns
    // false, the window staying open, when the settings file cannot be written.
    bool FormClose();
    // Closing because the session ends (a signal): as FormClose, but no box can be answered
    // then, so a failed save is written to stderr, both files are tried, and the window goes
    // whatever happened. Returns whether both files were saved. The caller ends the program.
    bool SessionEnd();

    // The result list.
    void DelListColumnClick(ListColumn column);
    void DelListMouseMove(int y);
    void DoFOpen();
    void DelFromListClick();
    void DelThisFileClick();
    void FPropertyClick();
    // チェックを付ける, チェックを外す: the selected rows (in one change of the list).
    void CheckSelectedClick(bool checked);
    // パスをコピー and Ctrl+C: the paths of the selected rows, one a line, to the clipboard.
    void CopyPathsClick();
    // フォルダを開く: shows the selected row in the file manager, or opens its folder where no
    // file manager answers.
    void OpenFolderClick();
    // 理由で選択: selects every row of `reason`.
    void SelectReasonClick(DeleteReason reason);
    // The filter line above the list: shows the rows whose name or folder holds its text (Ctrl+F
    // focuses it, Esc clears it); the status bar then counts the rows shown and the ticked rows
    // hidden. Delete and the preview act on every ticked row, shown or not.
    void FilterChanged();
    QLineEdit* FilterLine() const { return filter_; }
    // Whether PMenu pops up on a right-click now (the last pointer movement was over a row).
    bool PopupMenuAttached() const { return popupAttached_; }

    // Hints of the status bar's message panel.
    void FormMouseMove();
    void PageControlChanging();
    void SelectDirShowMouseMove();

    // Whether a run has started and not ended (RunPhase), a worker is still handing over its
    // last steps (a search's end box), or the list is being sorted in the background.
    bool WorkerRunning() const { return runs_->WorkerRunning(); }
    // Lists of at least this many rows are sorted on a thread of their own, and the order is
    // put in when it is ready; shorter lists are sorted at once.
    static constexpr std::size_t kBackgroundSortRows = RunController::kBackgroundSortRows;

    // The values the settings file keeps.
    const std::string& IniFilePath() const { return iniFilePath_; }
    const std::string& RuleFilePath() const { return rules_.ruleFilePath; }
    int SPriority() const { return sPriority_; }
    int DPriority() const { return dPriority_; }
    void SetSearchRoot(const std::string& root);
    // The folder the program was started with (`kelvane FOLDER`, absolute): the search root,
    // as if picked with 検索位置指定, when it can be opened; else a box names it and why, and
    // the root stays. Returns whether it was taken.
    bool StartIn(const std::string& folder);
    RuleState& Rules() { return rules_; }
    StatusBar* StatusBarWidget() const { return statusBar_; }

    // RunHost.
    std::string SearchRoot() const override { return searchRoot_; }
    std::optional<PriorityClass> SearchPriority() const override {
        return PriorityClassFromNumber(sPriority_);
    }
    std::optional<PriorityClass> DeletePriority() const override {
        return PriorityClassFromNumber(dPriority_);
    }
    const RuleList& NodelRules() const override { return rules_.nodel; }
    const RuleList& XdelRules() const override { return rules_.xdel; }
    // The list. While it is sorted in the background (WorkerRunning()), it may be read but
    // not changed: wait until no worker runs first.
    ResultList& Rows() override { return rows_; }
    void SortRows() override;
    void SetRunActive(bool active) override;
    std::shared_ptr<RuleReach> RuleReachFor(const std::string& root) override;
    void ShowFolderText(const std::string& text) override;
    void ShowStatusText(const std::string& text) override;
    void ProgressChanged() override;
    void SearchEnded() override;
    void FoldersUnreadable(const std::vector<ReadFailure>& failures) override;
    void TrashFailed(const std::vector<TrashFailure>& failures) override;
    void TrashMoved(const std::vector<TrashRecord>& moved,
                    const std::vector<MovedRows>& rows) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildMenus();
    QWidget* BuildMainPage();
    void LoadStartupFiles(const std::string& programPath);
    void TidyRules();
    void StopForClosing();
    bool WriteSettingsFile();
    bool WriteRuleFile();

    std::optional<std::size_t> SelectedRow() const;
    // The counts of the status bar while the list is filtered.
    void ShowListCounts();
    // Keeps `moved` as what 元に戻す puts back, in the window and in the journal of the last
    // deletion (not with `save` false), and updates the command. `rows[i]`: the rows that left
    // the list with `moved[i]`, put back with it (empty, or fewer than `moved`: none).
    void RememberMoved(std::vector<TrashRecord> moved, std::vector<MovedRows> rows = {},
                       bool save = true);
    // After the journal at `journal` was written (`saved`) or failed with `error`: says so in a
    // box unless the window is closing.
    void JournalSaved(const std::string& journal, bool saved, int error);
    // After 元に戻す: puts `rows` (those of the `restored` items that came back) back into the
    // list where its order puts them, and says in the status bar how many came back and how
    // many stayed in the trash.
    void PutBackRows(MovedRows rows, std::size_t restored);
    // One deletion at a time (main_form_journal.cpp): takes the lock of deletions before a
    // deletion run, ﾌｧｲﾙ削除 or 元に戻す, showing kDeletionBusyText when another process holds
    // it (false: the command does nothing), and recovers what an interrupted run left; the lock
    // goes when the run has ended (its journal saved) or the command is done.
    bool TakeDeletionLock();
    void ReleaseDeletionLock();
    void ReleaseDeletionLockWhenDone();
    // Points the run's journal written ahead at the journal of the last deletion.
    void WriteJournalAhead(DeletionOptions& options);
    // The run has ended: the journal written ahead becomes the journal of the last deletion,
    // `moved` (DeletionJournalWriter::Finish, as kelvane-scan --trash ends; when `moved` cannot
    // be written, the journal written ahead stays for the next deletion to recover). Returns
    // false with `error` set then.
    bool FinishJournalAhead(const std::vector<TrashRecord>& moved, int& error);

    const DirectoryLister& lister_;
    Trash& trash_;
    ShellOpener& opener_;

    std::unique_ptr<RunController> runs_;  // the run phase, the workers and the background sort
    bool closing_ = false;

    int sPriority_ = 32;
    int dPriority_ = 32;
    std::string iniFilePath_;
    std::string searchRoot_;
    RuleState rules_;
    ResultList rows_;
    std::vector<ReadFailure> unreadable_;
    bool popupAttached_ = false;
    std::vector<TrashRecord> lastMoved_;  // what 元に戻す puts back
    // The rows that left the list with each item of lastMoved_, as many; a new search forgets
    // them (they would be rows of an older list).
    std::vector<MovedRows> lastMovedRows_;
    OwnedFd deletionLock_;  // held while a deletion, ﾌｧｲﾙ削除 or 元に戻す acts
    std::unique_ptr<DeletionJournalWriter> journalAhead_;  // of the deletion run going on

    TAboutBox* aboutBox_ = nullptr;
    TFileInfoDialog* fileInfoDialog_ = nullptr;
    TPriSettingForm* priSettingForm_ = nullptr;
    TDirSelectDialog* dirSelectDialog_ = nullptr;

    DelListModel* model_ = nullptr;
    DelListView* delList_ = nullptr;
    TextStrip* selectDirShow_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTimer* filterTimer_ = nullptr;
    QTabWidget* pageControl_ = nullptr;
    QWidget* mainPage_ = nullptr;
    QWidget* panel1_ = nullptr;
    RulePage* rulePage_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPointer<TDelPreview> previewDialog_;
    QPushButton* stop_ = nullptr;
    QPushButton* finish_ = nullptr;
    QAction* menuSearch_ = nullptr;
    QAction* menuDelete_ = nullptr;
    QAction* menuPreview_ = nullptr;
    QAction* menuAbort_ = nullptr;
    QAction* menuUndo_ = nullptr;
    QMenu* pMenu_ = nullptr;
};

}  // namespace kelvane
