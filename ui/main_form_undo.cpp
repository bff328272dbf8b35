// The window's 元に戻す: what the last deletion moved, and putting it back.
#include <QAction>

#include "platform/directory.h"
#include "storage/deletion_journal.h"
#include "ui/main_form.h"
#include "ui/message_box.h"
#include "ui/shown_text.h"
#include "ui/status_bar.h"

namespace kelvane {

void TMainForm::TrashMoved(const std::vector<TrashRecord>& moved,
                           const std::vector<MovedRows>& rows) {
    RememberMoved(moved, rows);
}

void TMainForm::RememberMoved(std::vector<TrashRecord> moved, std::vector<MovedRows> rows,
                              bool save) {
    lastMoved_ = std::move(moved);
    lastMovedRows_ = std::move(rows);
    lastMovedRows_.resize(lastMoved_.size());
    menuUndo_->setEnabled(runs_->Phase() != RunPhase::Running && !lastMoved_.empty());
    if (!save) {
        return;
    }
    // A run's items replace the journal as kelvane-scan --trash replaces it (the journal written
    // ahead goes once they are saved); ﾌｧｲﾙ削除 writes no journal ahead.
    const std::string journal = DeletionJournalPath();
    int error = 0;
    const bool saved = journalAhead_ ? FinishJournalAhead(lastMoved_, error)
                                     : SaveDeletionJournal(journal, lastMoved_, error);
    JournalSaved(journal, saved, error);
}

void TMainForm::JournalSaved(const std::string& journal, bool saved, int error) {
    if (!saved && !closing_) {
        // The window can still put the items back; only a later kelvane-scan --undo cannot.
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("削除の記録 %1 を書き込めません。\n%2")
                           .arg(Shown(journal), Shown(ErrorText(error))),
                       kUndoFailedBoxName, Qt::WindowModal);
    }
}

void TMainForm::PutBackRows(MovedRows rows, std::size_t restored) {
    if (!rows.empty()) {
        runs_->FinishSort();  // the list may not change while it is sorted elsewhere
        rows_.Insert(std::move(rows));
        ShowFolderText(ResultCountText(rows_.size()));
    }
    QString text = QStringLiteral("%1 件を元に戻しました").arg(restored);
    if (!lastMoved_.empty()) {
        text += QStringLiteral("（%1 件はごみ箱に残りました）").arg(lastMoved_.size());
    }
    statusBar_->SetMessage(text);
}

void TMainForm::MenuUndoClick() {
    // Not while a deletion is starting either: its rows are being sorted for it.
    if (runs_->Phase() != RunPhase::Idle || lastMoved_.empty() || !TakeDeletionLock()) {
        return;
    }
    // The journal is the last deletion of the user: when another process's deletion has
    // replaced the one this window wrote, it is left to that deletion's undo.
    const std::string journal = DeletionJournalPath();
    std::vector<TrashRecord> journaled;
    int error = 0;
    const bool ownJournal =
        !LoadDeletionJournal(journal, journaled, error) || journaled == lastMoved_;
    QString details;
    UndoOutcome undo = UndoDeletion(lastMoved_, journal, ownJournal,
                                    [this, &details](std::size_t k, const RestoreResult& result) {
                                        if (!result.ok) {
                                            details += Shown(lastMoved_[k].originalPath) +
                                                       QStringLiteral(": ") + Shown(result.error) +
                                                       QLatin1Char('\n');
                                        }
                                    });
    MovedRows back;  // the rows of the items that came back, in the order they came back
    for (const std::size_t k : undo.restored) {
        back.insert(back.end(), std::make_move_iterator(lastMovedRows_[k].begin()),
                    std::make_move_iterator(lastMovedRows_[k].end()));
    }
    std::vector<MovedRows> stayedRows;
    stayedRows.reserve(undo.stayed.size());
    for (const std::size_t k : undo.stayed) {
        stayedRows.push_back(std::move(lastMovedRows_[k]));
    }
    const std::size_t restored = undo.restored.size();
    RememberMoved(std::move(undo.kept), std::move(stayedRows), false);
    if (ownJournal) {
        JournalSaved(journal, undo.saved, undo.error);
    }
    ReleaseDeletionLock();
    PutBackRows(std::move(back), restored);
    if (!lastMoved_.empty()) {
        details.chop(1);
        QMessageBox* box =
            ShowMessageBox(this, QMessageBox::Warning,
                           QStringLiteral("%1 件を元に戻せませんでした。").arg(lastMoved_.size()),
                           kUndoFailedBoxName, Qt::WindowModal);
        box->setDetailedText(details);
    }
}

}  // namespace kelvane
