#include "ui/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace kelvane {

namespace {

// The program's picture: a waste bin, drawn here so the program carries no image files.
QPixmap ProgramPicture(QSize size) {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal binW = h * 0.7;
    const qreal left = (w - binW) / 2;
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(QColor(80, 120, 220));
    p.drawRect(QRectF(left - 3, h * 0.12, binW + 6, h * 0.1));               // lid
    p.drawRect(QRectF(left + binW * 0.35, h * 0.04, binW * 0.3, h * 0.08));  // handle
    QPolygonF body;
    body << QPointF(left, h * 0.24) << QPointF(left + binW, h * 0.24)
         << QPointF(left + binW * 0.9, h * 0.96) << QPointF(left + binW * 0.1, h * 0.96);
    p.drawPolygon(body);
    for (int i = 1; i <= 3; ++i) {
        const qreal x = left + binW * i / 4.0;
        p.drawLine(QPointF(x, h * 0.32), QPointF(x, h * 0.88));
    }
    return picture;
}

}  // namespace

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
    icon->setPixmap(ProgramPicture(QSize(65, 57)));

    auto* product = new QLabel(QStringLiteral("KELVANE"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    product->move(92, 24);

    auto* version = new QLabel(QStringLiteral("Version " KELVANE_VERSION), panel);
    version->setObjectName(QStringLiteral("Version"));
    version->move(100, 44);

    auto* note = new QLabel(QStringLiteral("Linux 版 (Qt)"), panel);
    note->move(92, 68);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(99, 120, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kelvane
