#include "ui/dir_select.h"

namespace kelvane {

TDirSelectDialog::TDirSelectDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ディレクトリを指定して下さい"));
}

bool TDirSelectDialog::SetDirectory(const std::string& directory, QString&) {
    if (!directory.empty()) {
        directory_ = directory;
    }
    return true;
}

}  // namespace kelvane
