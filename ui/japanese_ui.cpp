/*
 * Matches a fixed preference list against the installed font families and loads Qt's translation
 * from Qt's own translations folder; the two steps are independent, and a miss in either leaves
 * the application as it was.
 */
#include "ui/japanese_ui.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvane {

QString InstalledJapaneseFamily() {
    // Japanese forms only: a Chinese or Korean family draws some kanji differently. The last
    // ones are those Windows brings.
    static const char* const kFamilies[] = {
        "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP",  "IPAPGothic",   "IPAGothic",
        "TakaoPGothic",     "VL PGothic",   "Droid Sans Japanese", "Yu Gothic UI", "Meiryo UI",
        "Meiryo",           "MS UI Gothic",
    };
    const QStringList installed = QFontDatabase::families();
    // The table's order decides, not the system's: with Meiryo and IPAGothic both installed,
    // IPAGothic is returned, in the table's spelling.
    for (const char* family : kFamilies) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name, Qt::CaseInsensitive)) {
            return name;
        }
    }
    return {};
}

QString UseJapaneseFont() {
    const QString family = InstalledJapaneseFamily();
    if (family.isEmpty()) {
        return family;
    }
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
    return family;
}

bool LoadQtJapanese(QCoreApplication& app) {
    // Installing a translator does not transfer ownership, so the parent keeps it alive as long as
    // the application; a failed load deletes it at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace kelvane
