// The window's 元に戻す: what the last deletion moved, and putting it back.
#include <QAction>

#include "platform/directory.h"
#include "storage/deletion_journal.h"
#include "ui/main_form.h"
#include "ui/message_box.h"

namespace kelvane {

namespace {

QString Shown(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

void TMainForm::TrashMoved(const std::vector<TrashRecord>& moved) {
    RememberMoved(moved);
}

void TMainForm::RememberMoved(std::vector<TrashRecord> moved) {
    lastMoved_ = std::move(moved);
    menuUndo_->setEnabled(phase_ != RunPhase::Running && !lastMoved_.empty());
    const std::string journal = DeletionJournalPath();
    int error = 0;
    if (!SaveDeletionJournal(journal, lastMoved_, error) && !closing_) {
        // The window can still put the items back; only a later kelvane-scan --undo cannot.
        ShowMessageBox(this, QMessageBox::Warning,
                       QStringLiteral("削除の記録 %1 を書き込めません。\n%2")
                           .arg(Shown(journal), Shown(ErrorText(error))),
                       kUndoFailedBoxName, Qt::WindowModal);
    }
}

void TMainForm::MenuUndoClick() {
    if (phase_ == RunPhase::Running || lastMoved_.empty()) {
        return;
    }
    std::vector<TrashRecord> stayed;
    QString details;
    // Last moved first: the way back is the way they went, reversed.
    for (auto it = lastMoved_.rbegin(); it != lastMoved_.rend(); ++it) {
        const RestoreResult result = RestoreFromTrash(*it);
        if (!result.ok) {
            stayed.insert(stayed.begin(), *it);
            details += Shown(it->originalPath) + QStringLiteral(": ") + Shown(result.error) +
                       QLatin1Char('\n');
        }
    }
    RememberMoved(std::move(stayed));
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
