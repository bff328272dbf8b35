// The file information dialog ("ﾌｧｲﾙの情報").
#pragma once

#include <QDialog>
#include <string>

namespace kelvane {

class TFileInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFileInfoDialog(QWidget* parent = nullptr);
    // The entry to describe (a row path); read afresh from the file system when shown.
    void SetInfoPath(const std::string& path) { infoPath_ = path; }

private:
    std::string infoPath_;
};

}  // namespace kelvane
