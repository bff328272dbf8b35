/*
 * Builds a fixed-size dialog, all of it in the constructor: a sunken panel with an icon and three
 * labels, and an OK button below. Positions are absolute pixels, and each widget has the dialog or
 * the panel as its Qt parent, which deletes it.
 */
#include "ui/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "ui/program_icon.h"

namespace kelvane {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    setFixedSize(266, 156);

    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 249, 101);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setGeometry(12, 16, 65, 57);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ProgramIcon().pixmap(QSize(57, 57)));  // the program's own icon

    auto* product = new QLabel(QStringLiteral("KELVANE"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    product->move(92, 24);

    // Joined to the text by the preprocessor, so KELVANE_VERSION must be a string literal.
    auto* version = new QLabel(QStringLiteral("Version " KELVANE_VERSION), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->move(100, 44);

    auto* note = new QLabel(QStringLiteral("Linux 版 (Qt)"), panel);
    note->move(92, 68);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // Relative to the dialog, not the panel: the panel ends at 8 + 101 = 109, leaving 11 pixels
    // above the button.
    ok->setGeometry(99, 120, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kelvane
