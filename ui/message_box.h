// The program's message boxes. None of them blocks: a box is shown and the caller goes on,
// so a box can never hold up a run's step or a close, and tests find and close boxes as
// windows.
#pragma once

#include <QMessageBox>
#include <QString>
#include <string>

namespace kelvane {

// The caption of every box.
inline const QString kBoxCaption = QStringLiteral("KELVANE");

// Object names the boxes carry, so they can be told apart.
inline const QString kSearchEndBoxName = QStringLiteral("SearchEndBox");
inline const QString kErrorBoxName = QStringLiteral("ErrorBox");
inline const QString kTrashFailedBoxName = QStringLiteral("TrashFailedBox");
inline const QString kReadWarningBoxName = QStringLiteral("ReadWarningBox");
inline const QString kUndoFailedBoxName = QStringLiteral("UndoFailedBox");

// The text of the standard error box: the error's text, followed by a full stop unless it
// already ends in one.
QString StandardErrorText(const QString& text);

// Shows a box with an OK button, captioned KELVANE, and returns at once; the box deletes
// itself when closed. With `parent` and `modality` Qt::WindowModal it blocks input to the
// parent's window while open; with Qt::NonModal the parent stays usable. A box without
// parent is a window of its own (it keeps the program alive until closed).
QMessageBox* ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                            const QString& objectName, Qt::WindowModality modality);

// Sets the box's details (the pane 詳細の表示 opens): a pane as wide as a path wants, whose
// lines wrap at its width, anywhere in a path that has no blank to wrap at.
void SetDetails(QMessageBox* box, const QString& details);

// The standard error box: error icon, StandardErrorText, modal to the parent's window.
QMessageBox* ShowStandardError(QWidget* parent, const QString& text);

// The warning that a file is there but could not be read in full: "ファイル%sを読み込めません"
// with `path`, and the reason for `error` (an errno value or kNotRegularFile) below it. Not
// modal: the window goes on with what was read.
QMessageBox* ShowReadWarning(QWidget* parent, const std::string& path, int error);

}  // namespace kelvane
