#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kelvane {

QIcon ProgramIcon() {
    // Drawn through QSvgRenderer rather than handed to QIcon as a file: QIcon reads SVG only
    // through an optional plug-in, and without it the window would show no icon at all.
    QSvgRenderer renderer(QStringLiteral(":/kelvane/kelvane.svg"));
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

}  // namespace kelvane
