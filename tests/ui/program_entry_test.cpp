// The window program's command line and its icon.
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/program_icon.h"

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(kelvane::ProgramAction)

namespace kelvane {

class ProgramEntryTest : public QObject {
    Q_OBJECT
  private slots:
    void actionFor_data();
    void actionFor();
    void helpNamesTheFilesInUse();
    void startArguments();
    void iconIsTheProgramsDrawing();
    void rasterIconIsTheSameDrawing();
};

void ProgramEntryTest::actionFor_data() {
    QTest::addColumn<std::vector<std::string>>("args");
    QTest::addColumn<ProgramAction>("action");
    using Args = std::vector<std::string>;
    QTest::newRow("none") << Args{} << ProgramAction::Run;
    QTest::newRow("help") << Args{"--help"} << ProgramAction::Help;
    QTest::newRow("short help") << Args{"-h"} << ProgramAction::Help;
    QTest::newRow("version") << Args{"--version"} << ProgramAction::Version;
    QTest::newRow("the first of both counts")
        << Args{"--version", "--help"} << ProgramAction::Version;
    QTest::newRow("after a Qt option with its value")
        << Args{"-platform", "offscreen", "--help"} << ProgramAction::Help;
    QTest::newRow("after a Qt option without a value")
        << Args{"-reverse", "--version"} << ProgramAction::Version;
    // The value of a Qt option is Qt's, even when it looks like ours.
    QTest::newRow("value of -style") << Args{"-style", "--help"} << ProgramAction::Run;
    QTest::newRow("value of --stylesheet")
        << Args{"--stylesheet", "--version"} << ProgramAction::Run;
    QTest::newRow("value of -display") << Args{"-display", "-h"} << ProgramAction::Run;
    QTest::newRow("a value option last") << Args{"-style"} << ProgramAction::Run;
    QTest::newRow("not ours: --helpful") << Args{"--helpful"} << ProgramAction::Run;
    QTest::newRow("not ours: -version") << Args{"-version"} << ProgramAction::Run;
}

void ProgramEntryTest::actionFor() {
    QFETCH(std::vector<std::string>, args);
    QFETCH(ProgramAction, action);
    QCOMPARE(ProgramActionFor(args), action);
}

// What remains after Qt: nothing, one folder (after "--" it may begin with '-'), or an error;
// the folder made absolute as the folder dialog would give it.
void ProgramEntryTest::startArguments() {
    using Args = std::vector<std::string>;
    const struct {
        Args remaining;
        bool valid;
        std::string folder;
    } cases[] = {
        {{}, true, ""},
        {{"写真 2024"}, true, "写真 2024"},
        {{"--", "-odd"}, true, "-odd"},
        {{"--"}, true, ""},
        {{"-odd"}, false, ""},
        {{"a", "b"}, false, ""},
        {{""}, false, ""},
    };
    for (const auto& c : cases) {
        const StartArguments start = StartArgumentsFor(c.remaining);
        QCOMPARE(start.valid, c.valid);
        QCOMPARE(start.folder, c.folder);
    }
    const std::pair<std::string, std::string> folders[] = {
        {"写真", "/home/u/写真"},     {".", "/home/u"}, {"../v//x/", "/home/v/x"},
        {"/srv/./a/../b/", "/srv/b"}, {"/..", "/"},
    };
    for (const auto& [given, absolute] : folders) {
        QCOMPARE(AbsoluteFolder(given, "/home/u"), absolute);
    }
}

void ProgramEntryTest::helpNamesTheFilesInUse() {
    const std::string help =
        ProgramHelp(SettingsPaths{"/home/u/.config/kelvane/kelvane.ini", "/home/u/r s.cfg"});
    QVERIFY(help.rfind("usage: kelvane", 0) == 0);
    QVERIFY(help.find("settings file       /home/u/.config/kelvane/kelvane.ini\n") !=
            std::string::npos);
    QVERIFY(help.find("by default /home/u/r s.cfg\n") != std::string::npos);
    QVERIFY(help.find("$XDG_CONFIG_HOME/kelvane/") != std::string::npos);
    QCOMPARE(QString::fromStdString(ProgramVersion()),
             QStringLiteral("kelvane " KELVANE_VERSION "\n"));
    QCOMPARE(QString::fromStdString(UnknownArgumentsMessage({"bogus", "more"})),
             QStringLiteral("kelvane: unknown argument bogus\n"
                            "Try 'kelvane --help' for the options.\n"));
}

// The icon comes from the SVG compiled into the program: a missing resource or renderer
// would leave the window without one.
void ProgramEntryTest::iconIsTheProgramsDrawing() {
    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    const auto sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(256, 256)));
    for (const int side : {16, 48, 256}) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        // The tile's rounded corner is clear, its middle (the bin) is drawn.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
    }
    // The About box shows the same icon.
    TAboutBox about;
    const auto* label = about.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
    QVERIFY(label != nullptr);
    const QImage shown = label->pixmap().toImage();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, icon.pixmap(shown.size()).toImage());
}

// The icon scaled from data/kelvane-256.png (a Qt without SVG, as on Windows) is the same
// picture: a PNG left behind after the SVG changed, or scaled wrongly, shows here.
void ProgramEntryTest::rasterIconIsTheSameDrawing() {
    const QIcon raster = RasterProgramIcon();
    const QIcon drawn = ProgramIcon();
    QVERIFY(!raster.isNull());
    QCOMPARE(raster.availableSizes(), drawn.availableSizes());
    // At full size the PNG holds the SVG's own drawing; smaller, only smoothing differs.
    const struct {
        int side;
        int most_per_channel;
        double mean_per_channel;
    } cases[] = {{256, 2, 0.1}, {48, 40, 1.5}, {16, 96, 4.0}};
    for (const auto& c : cases) {
        const QImage a = raster.pixmap(QSize(c.side, c.side))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b = drawn.pixmap(QSize(c.side, c.side))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(a.size(), QSize(c.side, c.side));
        QCOMPARE(b.size(), a.size());
        QCOMPARE(qAlpha(a.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(a.pixel(c.side / 2, c.side / 2)), 255);
        int most = 0;
        double sum = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                                    qAlpha(p) - qAlpha(q)}) {
                    most = std::max(most, std::abs(d));
                    sum += std::abs(d);
                }
            }
        }
        const double mean = sum / (4.0 * c.side * c.side);
        QVERIFY2(most <= c.most_per_channel, qPrintable(QString::number(most)));
        QVERIFY2(mean <= c.mean_per_channel, qPrintable(QString::number(mean)));
    }
}

}  // namespace kelvane

QTEST_MAIN(kelvane::ProgramEntryTest)
#include "program_entry_test.moc"
