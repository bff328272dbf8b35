// The About box ("ﾊﾞｰｼﾞｮﾝ情報").
#pragma once

#include <QDialog>

namespace kelvane {

class TAboutBox final : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace kelvane
