/*
 * Builds message boxes and shows them without waiting for an answer. The error box and the read
 * warning both go through ShowMessageBox, which sets the caption, object name, modality and
 * self-deletion. The returned pointer is good only until the box is closed, so anything added to
 * the box goes in right after the call.
 */
#include "ui/message_box.h"

#include <QTextEdit>

#include "platform/files.h"
#include "storage/rule_file.h"
#include "ui/shown_text.h"

namespace kelvane {

QString StandardErrorText(const QString& text) {
    // An empty text does not end in a full stop and becomes ".".
    if (text.endsWith(QLatin1Char('.'))) {
        return text;
    }
    return text + QLatin1Char('.');
}

QMessageBox* ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            const QString& objectName, Qt::WindowModality modality) {
    auto* box = new QMessageBox(icon, kBoxCaption, text, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent's window to block, so without a parent the requested modality
    // is ignored.
    box->setWindowModality(parent != nullptr ? modality : Qt::NonModal);
    box->show();
    return box;
}

void SetDetails(QMessageBox* box, const QString& details) {
    box->setDetailedText(details);
    // The pane is made by setDetailedText, so it can be looked up only after that call; empty
    // details leave no pane to size.
    if (auto* pane = box->findChild<QTextEdit*>()) {
        constexpr int kPaneWidth = 520;
        pane->setMinimumWidth(kPaneWidth);
        pane->setLineWrapMode(QTextEdit::WidgetWidth);
        pane->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

QMessageBox* ShowStandardError(QWidget* parent, const QString& text) {
    return ShowMessageBox(parent, QMessageBox::Critical, StandardErrorText(text), kErrorBoxName,
                          Qt::WindowModal);
}

QMessageBox* ShowReadWarning(QWidget* parent, const std::string& path, int error) {
    const std::string text = FileReadError(path);
    QMessageBox* box = ShowMessageBox(parent, QMessageBox::Warning, Shown(text),
                                      kReadWarningBoxName, Qt::NonModal);
    const QString reason = error == kNotRegularFile
                               ? QStringLiteral("通常のファイルではありません。")
                               : QString::fromLocal8Bit(FileErrorText(error).c_str());
    box->setInformativeText(reason);
    return box;
}

}  // namespace kelvane
