// The text the window shows for the program's own bytes: a row's name and folder, a rule, a
// reason, a message built by the engine or the storage.
// Thread: any (a pure conversion).
#pragma once

#include <QFontMetrics>
#include <QString>
#include <string_view>

namespace kelvane {

// `bytes` read as UTF-8, for display only: a name that is not UTF-8 shows replacement
// characters, while whoever holds the bytes keeps them for every file operation.
inline QString Shown(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// `text` cut in its middle ("…") to fit `width` pixels in `metrics`. Qt measures the pieces
// of an elided text apart, and the whole can come out a pixel wider: it is cut again, a pixel
// narrower each time, until it fits.
inline QString ElidedToFit(const QFontMetrics& metrics, const QString& text, int width) {
    QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
    for (int narrower = width - 1; narrower > 0 && metrics.horizontalAdvance(shown) > width;
         --narrower) {
        shown = metrics.elidedText(text, Qt::ElideMiddle, narrower);
    }
    return shown;
}

}  // namespace kelvane
