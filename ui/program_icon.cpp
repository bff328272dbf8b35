#include "ui/program_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#if KELVANE_HAVE_QT_SVG
#include <QSvgRenderer>
#endif

namespace kelvane {

namespace {

constexpr int kSides[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon RasterProgramIcon() {
    const QImage drawing(QStringLiteral(":/kelvane/kelvane-256.png"));
    QIcon icon;
    if (drawing.isNull()) {
        return icon;
    }
    for (const int side : kSides) {
        icon.addPixmap(QPixmap::fromImage(
            drawing.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    return icon;
}

QIcon ProgramIcon() {
#if KELVANE_HAVE_QT_SVG
    // Drawn through QSvgRenderer rather than handed to QIcon as a file: QIcon reads SVG only
    // through an optional plug-in, and without it the window would show no icon at all.
    QSvgRenderer renderer(QStringLiteral(":/kelvane/kelvane.svg"));
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int side : kSides) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
#else
    return RasterProgramIcon();
#endif
}

}  // namespace kelvane
