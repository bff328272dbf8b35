// The window's 元に戻す: what the last deletion moved, and putting it back.
#include <QAction>

#include "platform/directory.h"
#include "storage/deletion_journal.h"
#include "ui/main_form.h"
#include "ui/message_box.h"
#include "ui/status_bar.h"

namespace kelvane {

namespace {

QString Shown(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

void TMainForm::TrashMoved(const std::vector<TrashRecord>& moved,
                           const std::vector<MovedRows>& rows) {
    RememberMoved(moved, rows);
}

void TMainForm::RememberMoved(std::vector<TrashRecord> moved, std::vector<MovedRows> rows,
                              bool save) {
    lastMoved_ = std::move(moved);
    lastMovedRows_ = std::move(rows);
    lastMovedRows_.resize(lastMoved_.size());
    menuUndo_->setEnabled(phase_ != RunPhase::Running && !lastMoved_.empty());
    if (!save) {
        return;
    }
    const std::string journal = DeletionJournalPath();
    int error = 0;
    journalSaveFailed_ = !SaveDeletionJournal(journal, lastMoved_, error);
    if (journalSaveFailed_ && !closing_) {
        // The window can still put the items back; only a later kelvane-scan --undo cannot.
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("削除の記録 %1 を書き込めません。\n%2")
                           .arg(Shown(journal), Shown(ErrorText(error))),
                       kUndoFailedBoxName, Qt::WindowModal);
    }
}

void TMainForm::PutBackRows(MovedRows rows, std::size_t restored) {
    if (!rows.empty()) {
        FinishSort();  // the list may not change while it is sorted elsewhere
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
    if (phase_ != RunPhase::Idle || lastMoved_.empty() || !TakeDeletionLock()) {
        return;
    }
    // The journal is the last deletion of the user: when another process's deletion has
    // replaced the one this window wrote, it is left to that deletion's undo.
    std::vector<TrashRecord> journaled;
    int error = 0;
    const bool ownJournal =
        !LoadDeletionJournal(DeletionJournalPath(), journaled, error) || journaled == lastMoved_;
    std::vector<TrashRecord> stayed;
    std::vector<MovedRows> stayedRows;
    MovedRows back;  // the rows of the items that came back
    std::size_t restored = 0;
    QString details;
    // Last moved first: the way back is the way they went, reversed.
    for (std::size_t k = lastMoved_.size(); k-- > 0;) {
        const TrashRecord& item = lastMoved_[k];
        const RestoreResult result = RestoreFromTrash(item);
        if (result.ok) {
            ++restored;
            back.insert(back.end(), std::make_move_iterator(lastMovedRows_[k].begin()),
                        std::make_move_iterator(lastMovedRows_[k].end()));
        } else {
            stayed.insert(stayed.begin(), item);
            stayedRows.insert(stayedRows.begin(), std::move(lastMovedRows_[k]));
            details += Shown(item.originalPath) + QStringLiteral(": ") + Shown(result.error) +
                       QLatin1Char('\n');
        }
    }
    RememberMoved(std::move(stayed), std::move(stayedRows), ownJournal);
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
