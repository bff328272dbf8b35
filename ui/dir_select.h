// The search-location dialog: a folder chooser.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

namespace kelvane {

class TDirSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDirSelectDialog(QWidget* parent = nullptr);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    // Opens `directory` in the tree. Returns false with `error` set when it cannot be opened
    // (then the dialog must not be shown). An empty text leaves the tree where it is.
    bool SetDirectory(const std::string& directory, QString& error);
    // The folder open in the tree: no trailing '/', except the root "/" itself.
    std::string GetDirectory() const { return directory_; }

private:
    std::string directory_;
};

}  // namespace kelvane
