/*
 * Builds the file information dialog, setting only its parent and title.
 */
#include "ui/file_info.h"

namespace kelvane {

TFileInfoDialog::TFileInfoDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ﾌｧｲﾙの情報"));
}

}  // namespace kelvane
