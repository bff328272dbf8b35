// The window's side of one deletion at a time: the lock of deletions held by a deletion run,
// ﾌｧｲﾙ削除 and 元に戻す, and the journal a run writes ahead while it moves.
#include "platform/directory.h"
#include "storage/deletion_journal.h"
#include "ui/main_form.h"
#include "ui/message_box.h"

namespace kelvane {

bool TMainForm::TakeDeletionLock() {
    if (runs_->Phase() == RunPhase::Idle) {
        // A run of this window past its last step whose worker has not been let go yet.
        ReleaseDeletionLock();
    }
    // What a run that ended without finishing its journal left is recovered with the lock:
    // its moved items become the journal, its info files reserved in vain go.
    DeletionStart start = BeginDeletion(DeletionJournalPath());
    if (start.busy) {
        ShowMessageBox(this, QMessageBox::Warning, QString::fromUtf8(kDeletionBusyText),
                       kTrashFailedBoxName, Qt::WindowModal);
        return false;
    }
    // A lock file that cannot be made leaves the window to go on alone, as a journal that
    // cannot be written does.
    deletionLock_ = std::move(start.lock);
    return true;
}

void TMainForm::ReleaseDeletionLock() {
    // A run that moved nothing (TrashMoved finished the journal of one that did).
    int error = 0;
    FinishJournalAhead({}, error);
    deletionLock_ = OwnedFd(-1);
}

void TMainForm::ReleaseDeletionLockWhenDone() {
    if (runs_->DeletionLetGo()) {
        ReleaseDeletionLock();
    }
}

void TMainForm::WriteJournalAhead(DeletionOptions& options) {
    journalAhead_ = std::make_unique<DeletionJournalWriter>(DeletionJournalPath());
    DeletionJournalWriter* ahead = journalAhead_.get();
    options.batchReserved = [ahead](const std::vector<TrashRecord>& reserved) {
        ahead->Reserved(reserved);
    };
    options.targetMoved = [ahead](const TrashRecord& moved) { ahead->Moved(moved); };
    trash_.WatchReservations([ahead](const TrashRecord& reserved) { ahead->Reserving(reserved); });
}

bool TMainForm::FinishJournalAhead(const std::vector<TrashRecord>& moved, int& error) {
    error = 0;
    if (!journalAhead_) {
        return true;
    }
    trash_.WatchReservations({});
    const bool saved = journalAhead_->Finish(moved, error);
    journalAhead_.reset();
    return saved;
}

}  // namespace kelvane
