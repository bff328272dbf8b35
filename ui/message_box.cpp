#include "ui/message_box.h"

namespace kelvane {

QString StandardErrorText(const QString& text) {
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
    box->setWindowModality(parent != nullptr ? modality : Qt::NonModal);
    box->show();
    return box;
}

QMessageBox* ShowStandardError(QWidget* parent, const QString& text) {
    return ShowMessageBox(parent, QMessageBox::Critical, StandardErrorText(text), kErrorBoxName,
                          Qt::WindowModal);
}

}  // namespace kelvane
