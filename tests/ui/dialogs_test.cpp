// The file information, search-location and priority dialogs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QtTest>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/current_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/run_modal.h"
#include "ui/dir_select.h"
#include "ui/file_info_dialog.h"
#include "ui/folder_list.h"
#include "ui/japanese_ui.h"
#include "ui/pri_set.h"

namespace kelvane {
namespace {

// Returns the path with symbolic links resolved, or an empty string when realpath fails, for
// instance because the path does not exist. The folder must therefore be created before the call.
// Tests compare the result with GetDirectory() and CurrentDirectory(), so one agreed spelling is
// needed even if the temporary folder is reached through a link.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

// Local time `hour:minute:second` on 5 March 2021, as seconds since the epoch.
time_t LocalTime(int hour, int minute, int second) {
    // struct tm counts years from 1900 and months from 0, so 2021 is stored as 121 and March as 2.
    std::tm fields{};
    fields.tm_year = 2021 - 1900;
    fields.tm_mon = 2;
    fields.tm_mday = 5;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value makes mktime work out for itself whether summer time applies on that day. A
    // fixed 0 or 1 could shift the result by an hour in some time zones.
    fields.tm_isdst = -1;
    return mktime(&fields);
}

// Stamps the access and the modification time with the same value. With AT_SYMLINK_NOFOLLOW a link
// given as the path is stamped itself and its target stays as it was.
void SetModified(const std::string& path, time_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The texts come back in row order, so comparing the list checks the sorting as well as the
// contents.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->item(i)->text();
    }
    return items;
}

// The texts of the folder list, depth first, each indented by two blanks per level.
QStringList Items(QTreeWidget* tree) {
    QStringList items;
    // A lambda declared with auto cannot name itself in its own body, so the recursion goes
    // through a std::function captured by reference. A parent is added before its children, which
    // gives the depth-first order.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        // The indentation makes the nesting visible in a flat list: an item at depth 2 gets four
        // blanks, a top-level item none.
        items << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) {
            walk(item->child(i), depth + 1);
        }
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        walk(tree->topLevelItem(i), 0);
    }
    return items;
}

// Clicks a radio button on its indicator, inside the part that takes clicks.
void ClickRadio(QAbstractButton* button) {
    // Without a position mouseClick aims at the widget's centre, and a radio button wider than its
    // text ignores clicks there. Six pixels from the left, at half the height, falls on the
    // indicator.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

// Opens a folder as a user would. The path must already have a row in the list, otherwise the
// check fails before the null item is used.
void DoubleClick(DirectoryListBox* list, const std::string& path) {
    QTreeWidgetItem* item = list->ItemOf(path);
    QVERIFY2(item != nullptr, path.c_str());
    // visualItemRect gives viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list widget itself.
    const QPoint centre = list->visualItemRect(item).center();
    // As a real double-click: the first click, then the second press as a double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // Uses the point worked out before the first click, so both clicks aim at the same place.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Selects a row with one click, the counterpart of DoubleClick. The tests use the pair to tell the
// highlighted folder from the opened one.
void Click(DirectoryListBox* list, const std::string& path) {
    QTreeWidgetItem* item = list->ItemOf(path);
    QVERIFY2(item != nullptr, path.c_str());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(item).center());
}

}  // namespace

// Qt Test runs the private slots one after another, and a slot ending in _data supplies the rows
// for the slot of the same name without that ending. The chooser tests change the current
// directory of the whole process, so cleanup() puts it back between tests. Because the Q_OBJECT
// class is declared in a .cpp file, its moc output has to be included at the end.
class DialogsTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once, before the first test. The default locale is set here because the expected date
    // texts are Japanese while the build machine's own locale may be another.
    void initTestCase() {
        startDirectory_ = CurrentDirectory();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }
    // Runs after each test function, and after each data row, even when a check failed. Without it
    // a later test would start in a temporary folder that its owner has already let go.
    void cleanup() {
        int error = 0;
        ChangeCurrentDirectory(startDirectory_, error);
    }

    // ---- file information ----

    void fileInfoSizeTexts_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 ﾊﾞｲﾄ");
        QTest::newRow("small") << qint64(10) << QStringLiteral("10 ﾊﾞｲﾄ");
        // 5,000,000,000 is above 2^32 = 4,294,967,296. A size cut to 32 bits would read 705032704
        // here.
        QTest::newRow("beyond 32 bits")
            << qint64(5'000'000'000) << QStringLiteral("5000000000 ﾊﾞｲﾄ");
        // Read as an unsigned 64-bit number, -1 would come out as 18446744073709551615.
        QTest::newRow("negative stays signed") << qint64(-1) << QStringLiteral("-1 ﾊﾞｲﾄ");
    }
    void fileInfoSizeTexts() {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(FileSizeText(size), text);
    }

    void fileInfoPathSplits_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // The plain case: the split is at the last slash, and that slash belongs to neither part.
        QTest::newRow("file") << "/home/u/a.txt"
                              << "/home/u"
                              << "a.txt";
        // Here the last slash is also the first character. Cutting before it would leave an empty
        // folder, so the root has to come back as "/".
        QTest::newRow("in the root") << "/vmlinuz"
                                     << "/"
                                     << "vmlinuz";
        QTest::newRow("folder in the root") << "/etc"
                                            << "/"
                                            << "etc";
        // In UTF-8 no byte of a multi-byte character equals '/', so a search for the slash byte
        // cannot stop inside a name.
        QTest::newRow("multi-byte name") << "/データ/表.txt"
                                         << "/データ"
                                         << "表.txt";
    }
    void fileInfoPathSplits() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        // SplitInfoPath works on UTF-8 bytes in a std::string, so the QString columns are
        // converted on the way in and back again for the comparison.
        const InfoPathParts parts = SplitInfoPath(path.toStdString());
        QCOMPARE(QString::fromStdString(parts.folder), folder);
        QCOMPARE(QString::fromStdString(parts.name), name);
    }

    void fileInfoTimes() {
        // A default-constructed QLocale takes the default set in initTestCase(), so this is the
        // Japanese one.
        const QLocale locale;
        const QDate day(2021, 3, 5);
        // Exactly local midnight: the date alone.
        QCOMPARE(FileTimeText({LocalTime(0, 0, 0), 0}, locale),
                 locale.toString(day, QLocale::ShortFormat));
        // The comparison above takes its expected text from the same locale and would accept
        // whatever format that gives. This literal pins the format itself: four-digit year, then
        // two-digit month and day.
        QCOMPARE(FileTimeText({LocalTime(0, 0, 0), 0}, locale), QStringLiteral("2021/03/05"));
        // Fractions of a second do not count in the midnight test and are not shown.
        QCOMPARE(FileTimeText({LocalTime(0, 0, 0), 999'000'000}, locale),
                 QStringLiteral("2021/03/05"));
        // Otherwise the date, a blank and the long time without its time zone.
        const QString text = FileTimeText({LocalTime(13, 4, 5), 0}, locale);
        // Minute 4 and second 5 are padded to two digits, and the 24-hour clock gives 13 for the
        // hour.
        QCOMPARE(text, QStringLiteral("2021/03/05 13時04分05秒"));
    }

    void fileInfoContents() {
        test::TempDir dir;
        const std::string file = dir.File("docs/note.txt", 10);
        // This stamp is relied on near the end of the test, where the date must appear without a
        // time. Nothing may write to the file in between, since that would renew its modification
        // time.
        SetModified(file, LocalTime(0, 0, 0));
        const std::string big = dir.File("docs/big.img", 0);
        // Extending the empty file with truncate gives it a reported length of 5,000,000,000 bytes
        // without writing that much data. The size then needs more than 32 bits.
        QCOMPARE(truncate(big.c_str(), 5'000'000'000LL), 0);
        const std::string folder = dir.Folder("docs/sub");
        const std::string hidden = dir.File("docs/.secret", 1);
        // Mode 0400 leaves the owner read permission and no write bit. Together with the leading
        // dot in its name, this entry is expected to tick both the read-only and the hidden box.
        QCOMPARE(chmod(hidden.c_str(), 0400), 0);
        const std::string link = dir.path() + "/docs/link";
        // The link's own size is the length of its target text: "note.txt" has 8 characters. If
        // the dialog followed the link, it would show the file's 10 bytes instead of the 8
        // expected below.
        QCOMPARE(symlink("note.txt", link.c_str()), 0);

        TFileInfoDialog dialog;
        // The first showing, for an entry that is gone: the designed texts.
        dialog.SetInfoPath(dir.path() + "/missing");
        // FormShow() returns false when the entry cannot be read. It is called directly here, so
        // the contents can be checked without opening a window.
        QVERIFY(!dialog.FormShow());
        QCOMPARE(dialog.FileSize()->text(), QStringLiteral("FileSize"));
        QVERIFY(dialog.FileName()->text().isEmpty());

        // One entry on disk and what the dialog must show for it. An empty size is the expected
        // text for a folder.
        struct Case {
            std::string path;
            QString name;
            QString size;
            bool readOnly, hidden, system;
        };
        const QString folderText = QString::fromStdString(dir.path() + "/docs");
        const Case cases[] = {
            {file, "note.txt", "10 ﾊﾞｲﾄ", false, false, false},
            {big, "big.img", "5000000000 ﾊﾞｲﾄ", false, false, false},
            {folder, "sub", "", false, false, false},
            {hidden, ".secret", "1 ﾊﾞｲﾄ", true, true, false},
            {link, "link", "8 ﾊﾞｲﾄ", false, false, true},
        };
        // One dialog serves all the cases, so leftovers would be noticed. The hidden file ticks
        // two boxes, for instance, and the link shown right after it expects both to be off again.
        for (const Case& c : cases) {
            dialog.SetInfoPath(c.path);
            QVERIFY(dialog.FormShow());
            QCOMPARE(dialog.FileName()->text(), c.name);
            // The short-name field is expected to repeat the full name.
            QCOMPARE(dialog.ShortName()->text(), c.name);
            QCOMPARE(dialog.Directory()->text(), folderText);
            QCOMPARE(dialog.FileSize()->text(), c.size);
            QCOMPARE(dialog.ReadOnlyCB()->isChecked(), c.readOnly);
            QCOMPARE(dialog.HiddenCB()->isChecked(), c.hidden);
            QCOMPARE(dialog.SystemCB()->isChecked(), c.system);
            QVERIFY(!dialog.ArchiveCB()->isChecked());
            QVERIFY(!dialog.CompressedCB()->isChecked());
            // Just the first file has a fixed time. The others carry the time of their creation,
            // so the test can ask only for some text.
            QVERIFY(!dialog.UpdateDate()->text().isEmpty());
        }

        // The file's last write was at local midnight: the date alone.
        dialog.SetInfoPath(file);
        // Besides checking the date, this makes note.txt the last entry shown successfully, which
        // fixes the texts the next step expects to find unchanged.
        QVERIFY(dialog.FormShow());
        QCOMPARE(dialog.UpdateDate()->text(), QStringLiteral("2021/03/05"));

        // Deleted after it was listed: the previous showing's contents stay.
        const std::string gone = dir.File("docs/gone.txt", 3);
        // The entry is removed before FormShow() reads it, so the failed reading has to leave all
        // three labels below as note.txt set them.
        QCOMPARE(unlink(gone.c_str()), 0);
        dialog.SetInfoPath(gone);
        QVERIFY(!dialog.FormShow());
        QCOMPARE(dialog.FileName()->text(), QStringLiteral("note.txt"));
        QCOMPARE(dialog.FileSize()->text(), QStringLiteral("10 ﾊﾞｲﾄ"));
        QCOMPARE(dialog.UpdateDate()->text(), QStringLiteral("2021/03/05"));
    }

    // The program draws its texts in a Japanese family whatever the locale (this test runs
    // under the build machine's, usually C): every fixed label holds its text.
    void fileInfoLabelsFitTheirBoxes() {
        // The test needs a Japanese font on the machine. Checking that first keeps a missing font
        // from showing up as a puzzling width failure further down.
        QVERIFY(!InstalledJapaneseFamily().isEmpty());
        QCOMPARE(QApplication::font().family(), InstalledJapaneseFamily());
        TFileInfoDialog dialog;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Labels that carry an object name are left out, since the value texts vary with the
            // entry. Labels without one are the fixed captions.
            if (label->objectName().isEmpty()) {  // the designed captions
                QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
                QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(label->text()));
            }
        }
        // The widest caption still ends before its value.
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        // The search runs on a stored list because both iterators must come from the same
        // container, and two calls to findChildren would return two different lists.
        const auto caption = std::find_if(labels.begin(), labels.end(), [](QLabel* label) {
            return label->text() == QStringLiteral("MS-DOS名");
        });
        QVERIFY(caption != labels.end());
        // QRect::right() is the x of the last column inside the rectangle (x + width - 1), so a
        // strictly smaller value means that the two boxes do not overlap.
        QVERIFY((*caption)->geometry().right() < dialog.ShortName()->x());
    }

    // A folder 20 levels deep: two lines at most, each within the box, the start and the end
    // kept, the whole path as the tooltip, and nothing drawn over the size row.
    void fileInfoLongFolderTakesTwoLines() {
        test::TempDir dir;
        std::string relative;
        for (int level = 0; level < 20; ++level) {
            // A level takes 13 characters with a one-digit number and 14 with two digits, slash
            // included. The 20 levels make 270 characters, or 430 bytes in UTF-8, which is far
            // below PATH_MAX.
            relative += "フォルダ_level_" + std::to_string(level) + "/";
        }
        const std::string file = dir.File(relative + "a_rather_long_file_name_for_the_box.txt", 1);
        // relative ends in a slash, which the dialog does not show. chopped(1) removes it.
        const QString folder = QString::fromStdString(dir.path() + "/" + relative).chopped(1);

        TFileInfoDialog dialog;
        dialog.SetInfoPath(file);
        QVERIFY(dialog.FormShow());
        QLabel* shown = dialog.Directory();
        const QStringList lines = shown->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        // Measured with the label's own font, as the text is drawn in it. Another font would give
        // other widths.
        const QFontMetrics metrics(shown->font());
        for (const QString& line : lines) {
            QVERIFY(metrics.horizontalAdvance(line) <= shown->width());
        }
        // The first line must be an unshortened beginning of the path. Shortening is allowed in
        // the second line alone.
        QVERIFY(folder.startsWith(lines[0]));
        QVERIFY(lines[1].contains(QChar(0x2026)));  // the middle of the rest left out
        // section(…, 1) returns everything after the first ellipsis: "b/…/z" gives "/z". That
        // remainder has to be the real end of the path.
        QVERIFY(folder.endsWith(lines[1].section(QChar(0x2026), 1)));
        QCOMPARE(shown->toolTip(), folder);
        QVERIFY(2 * metrics.height() <= shown->height());
        // The two boxes may overlap slightly: the bottom edge may lie below the top of the size
        // label by at most the font's descent plus one pixel.
        QVERIFY(shown->geometry().bottom() < dialog.FileSize()->y() + metrics.descent() + 2);

        QLabel* name = dialog.FileName();
        // The file name has a single line and is shortened in the middle, so its beginning and its
        // extension stay readable while the tooltip keeps the full name.
        QVERIFY(metrics.horizontalAdvance(name->text()) <= name->width());
        QVERIFY(name->text().startsWith(QStringLiteral("a_rather")));
        QVERIFY(name->text().endsWith(QStringLiteral(".txt")));
        QCOMPARE(name->toolTip(), QStringLiteral("a_rather_long_file_name_for_the_box.txt"));
    }

    void twoLineTextCases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("fits") << QStringLiteral("/usr/share") << 300;
        QTest::newRow("two lines") << QStringLiteral("/home/user/a/b/c/d/e/f/g") << 90;
        QTest::newRow("elided") << QStringLiteral("/home/user/").repeated(30) << 120;
        // With no slash to break at, the text has to be split inside the run of letters.
        QTest::newRow("no slash") << QStringLiteral("x").repeated(400) << 100;
        // The four bytes form one character outside the basic plane, which takes two QChars. The
        // text therefore has 200 units for 100 characters, and a cut at an odd position would
        // split a pair.
        QTest::newRow("surrogates") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100) << 100;
    }
    // Where a text breaks depends on the installed font, so the test does not compare exact lines.
    // It checks rules that hold for any font: at most two lines, each within the width and not
    // empty, and nothing lost unless an ellipsis says so.
    void twoLineTextCases() {
        QFETCH(QString, text);
        QFETCH(int, width);
        const QFontMetrics metrics(QApplication::font());
        const QString shown = TwoLineText(text, metrics, width);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        QVERIFY(lines.size() <= 2);
        for (const QString& line : lines) {
            QVERIFY(metrics.horizontalAdvance(line) <= width);
            // This also has to come before the next check, because calling back() on an empty
            // string is not allowed.
            QVERIFY(!line.isEmpty());
            // A line ending in a high surrogate would mean that the other half of the character
            // was pushed to the next line or cut off.
            QVERIFY(!line.back().isHighSurrogate());
        }
        // Holds for the wrapped and the shortened form alike: the first line is an exact prefix.
        QVERIFY(text.startsWith(lines[0]));
        if (lines.size() == 1) {
            QCOMPARE(shown, text);
        } else if (!lines[1].contains(QChar(0x2026))) {
            // The line break is inserted between two characters and replaces none, so joining the
            // lines gives back the input.
            QCOMPARE(lines[0] + lines[1], text);  // wrapped whole
        }
    }

    void fileInfoShowingReadsAndKeys() {
        test::TempDir dir;
        const std::string file = dir.File("a.txt", 4);
        TFileInfoDialog dialog;
        dialog.SetInfoPath(file);
        // open() shows the dialog and returns at once, unlike exec(), so the test can go on
        // working with the visible window.
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(TFileInfoDialog::ClientWidth, TFileInfoDialog::ClientHeight));
        // The test has not called FormShow() itself, so this text proves that showing the dialog
        // reads the entry.
        QCOMPARE(dialog.FileSize()->text(), QStringLiteral("4 ﾊﾞｲﾄ"));
        QVERIFY(dialog.OKBtn()->hasFocus());

        // Ticking a box changes nothing on disk.
        struct stat before {};
        QCOMPARE(stat(file.c_str(), &before), 0);
        QTest::mouseClick(dialog.ReadOnlyCB(), Qt::LeftButton);
        QVERIFY(dialog.ReadOnlyCB()->isChecked());
        // The word struct is needed because stat is also the name of the function called next.
        struct stat after {};
        QCOMPARE(stat(file.c_str(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);

        // Esc does not close it; Enter does, with OK.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        // The key goes to a check box on purpose. A check box does not use Enter, so the key moves
        // up to the dialog, which presses OK.
        QTest::keyClick(dialog.ReadOnlyCB(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The next showing reads again: the tick goes, the new size shows.
        QCOMPARE(truncate(file.c_str(), 6), 0);
        // The checks run in the lambda, while the dialog is on screen. The file has grown from 4
        // to 6 bytes and the box was left ticked, so both results come from a fresh reading.
        test::RunModal(dialog, [&] {
            QCOMPARE(dialog.FileSize()->text(), QStringLiteral("6 ﾊﾞｲﾄ"));
            QVERIFY(!dialog.ReadOnlyCB()->isChecked());
            dialog.close();  // the close box
        });
        // The close box has to work even though Esc is ignored, so the two cannot be blocked in
        // one common place.
        QVERIFY(!dialog.isVisible());
    }

    // ---- search location ----

    void dirSelectOpensAndLists() {
        test::TempDir dir;
        const std::string top = RealPath(dir.Folder("top"));
        // Capital B sorts before small a in byte order. The list expected below has alpha first,
        // so the sorting must ignore case.
        dir.Folder("top/Beta");
        dir.Folder("top/alpha");
        dir.Folder("top/.cache");
        dir.File("top/z.txt", 1);
        dir.File("top/A.txt", 1);
        dir.File("top/.profile", 1);

        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(top + "/", error));
        // The slash added to the argument is gone: the chooser returns folders without a trailing
        // slash, apart from the root.
        QCOMPARE(dialog.GetDirectory(), top);
        // Opening a folder in the chooser also makes it the current directory of the process.
        QCOMPARE(CurrentDirectory(), top);
        QCOMPARE(dialog.DirectoryLabel()->toolTip(), QString::fromStdString(top));

        // The root, the chain down to the open folder, its subfolders; dot names hidden.
        const QStringList tree = Items(dialog.DirectoryList());
        QCOMPARE(tree.first(), QStringLiteral("/"));
        // The chain has one row per level, so a chain row's position equals its depth. For
        // /tmp/x/top the rows are /, tmp, x, top, alpha and Beta: six in all, with top at depth 6
        // - 3 = 3 (6 blanks) and its subfolders at depth 4 (8 blanks). This works only while the
        // siblings of the chain's folders are not listed.
        QCOMPARE(tree.mid(tree.size() - 3),
                 (QStringList{QString((tree.size() - 3) * 2, ' ') + "top",
                              QString((tree.size() - 2) * 2, ' ') + "alpha",
                              QString((tree.size() - 2) * 2, ' ') + "Beta"}));
        QCOMPARE(DirectoryListBox::PathOf(dialog.DirectoryList()->currentItem()), top);
        QCOMPARE(Items(dialog.FileListBox()), (QStringList{"A.txt", "z.txt"}));

        // The root keeps its '/'.
        QVERIFY(dialog.SetDirectory("/", error));
        QCOMPARE(dialog.GetDirectory(), std::string("/"));
        QCOMPARE(CurrentDirectory(), std::string("/"));

        // A relative name is taken from the current directory.
        QVERIFY(dialog.SetDirectory(top, error));
        // The call before this one made top the current directory. From there the text goes into
        // alpha, back up and, past a doubled slash, into Beta, and the result has to be the tidied
        // absolute path.
        QVERIFY(dialog.SetDirectory("alpha/..//Beta", error));
        QCOMPARE(dialog.GetDirectory(), top + "/Beta");

        // An empty text leaves everything where it is.
        QVERIFY(dialog.SetDirectory("", error));
        QCOMPARE(dialog.GetDirectory(), top + "/Beta");
    }

    void dirSelectOkCancelAndHighlight() {
        test::TempDir dir;
        const std::string top = RealPath(dir.Folder("top"));
        dir.Folder("top/one/deeper");
        dir.Folder("top/two");
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(top, error));

        // OK without touching anything gives the same folder back.
        QCOMPARE(test::RunModal(dialog,
                                [&] { QTest::keyClick(dialog.DirectoryList(), Qt::Key_Return); }),
                 int(QDialog::Accepted));
        QCOMPARE(dialog.GetDirectory(), top);

        // A double-click opens a folder; OK returns it.
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    DoubleClick(dialog.DirectoryList(), top + "/one");
                                    // The current directory follows the double-click immediately
                                    // and does not wait for OK.
                                    QCOMPARE(CurrentDirectory(), top + "/one");
                                    QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
                                }),
                 int(QDialog::Accepted));
        QCOMPARE(dialog.GetDirectory(), top + "/one");

        // A single click only highlights: Enter in the list presses OK and the open folder,
        // not the highlighted one, comes back. The dialog opens where it was left.
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // The previous run left the chooser in top/one, which is why
                                    // deeper has a row to click here.
                                    Click(dialog.DirectoryList(), top + "/one/deeper");
                                    QCOMPARE(dialog.DirectoryList()->HighlightedPath(),
                                             top + "/one/deeper");
                                    QCOMPARE(CurrentDirectory(), top + "/one");
                                    QTest::keyClick(dialog.DirectoryList(), Qt::Key_Return);
                                }),
                 int(QDialog::Accepted));
        QCOMPARE(dialog.GetDirectory(), top + "/one");

        // Cancel after browsing: the current directory stays on the last folder opened.
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // The first double-click goes back up to top, whose row
                                    // belongs to the chain. Once top is open its subfolders are
                                    // listed, and two can be double-clicked.
                                    DoubleClick(dialog.DirectoryList(), top);
                                    DoubleClick(dialog.DirectoryList(), top + "/two");
                                    QTest::keyClick(&dialog, Qt::Key_Escape);
                                }),
                 int(QDialog::Rejected));
        // Cancel changes only the dialog's result. It does not return to the folder that was open
        // before.
        QCOMPARE(CurrentDirectory(), top + "/two");

        // Enter with the Cancel button focused cancels.
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // The focus decides what Enter does: in the folder list it
                                    // pressed OK, on this button it has to reject.
                                    dialog.CancelBtn()->setFocus();
                                    QTest::keyClick(dialog.CancelBtn(), Qt::Key_Return);
                                }),
                 int(QDialog::Rejected));
    }

    void dirSelectVanishedFolders() {
        test::TempDir dir;
        const std::string top = RealPath(dir.Folder("top"));
        const std::string kept = dir.Folder("top/kept");
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(top, error));

        // A root that no longer exists: an error, and nothing moves.
        QVERIFY(!dialog.SetDirectory(top + "/gone", error));
        // The message has to name the folder, since it is what the user gets to read.
        QVERIFY(error.contains(QStringLiteral("gone")));
        QCOMPARE(dialog.GetDirectory(), top);
        QCOMPARE(CurrentDirectory(), top);
        // A file is no folder either.
        dir.File("top/file", 1);
        // The path exists here, so testing for existence alone would not be enough. It has to be a
        // folder.
        QVERIFY(!dialog.SetDirectory(top + "/file", error));

        // The open folder itself removed since the last use is refused too, rather than
        // handed back by OK.
        QVERIFY(dialog.SetDirectory(kept, error));
        // An empty folder can be removed on Linux even while it is the current directory. The
        // chooser already has this path open, so it must check the disk again and not accept the
        // path merely because it is unchanged.
        QCOMPARE(rmdir(kept.c_str()), 0);
        // The failed calls above left their text in error. Without clearing it, the last check
        // would pass on an old message.
        error.clear();
        QVERIFY(!dialog.SetDirectory(kept, error));
        QVERIFY(!error.isEmpty());
    }

    void dirSelectLongPathElided() {
        test::TempDir dir;
        std::string relative;
        for (int i = 0; i < 12; ++i) {
            // Twelve names of 28 or 29 characters, slash included, give 338 characters below the
            // temporary folder, too long for the label.
            relative += "a-rather-long-folder-name-" + std::to_string(i) + "/";
        }
        const std::string deep = RealPath(dir.Folder(relative));
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(deep, error));
        dialog.show();
        const QString label = dialog.DirectoryLabel()->text();
        QVERIFY(label.contains(QChar(0x2026)));
        QVERIFY(dialog.DirectoryLabel()->fontMetrics().horizontalAdvance(label) <=
                TDirSelectDialog::LabelWidth);
        QCOMPARE(dialog.DirectoryLabel()->toolTip(), QString::fromStdString(deep));
        QCOMPARE(dialog.size(),
                 QSize(TDirSelectDialog::ClientWidth, TDirSelectDialog::ClientHeight));
        // The drive box must have at least one row, and one of them must be selected after
        // SetDirectory().
        QVERIFY(dialog.DriveComboBox()->count() > 0);
        QVERIFY(dialog.DriveComboBox()->currentIndex() >= 0);
        dialog.hide();
    }

    // A folder 20 levels deep: the chooser can be made larger than its designed size (its
    // least), the lists and the label grow with it, and the folder list scrolls sideways.
    void dirSelectGrowsAndScrollsSideways() {
        test::TempDir dir;
        std::string relative;
        for (int i = 0; i < 20; ++i) {
            relative += "level-" + std::to_string(i) + "-folder/";
        }
        const std::string deep = RealPath(dir.Folder(relative));
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(deep, error));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QSize designed(TDirSelectDialog::ClientWidth, TDirSelectDialog::ClientHeight);
        QCOMPARE(dialog.minimumSize(), designed);
        // Any large bound would do. The point is that the maximum is not tied to the designed
        // size.
        QVERIFY(dialog.maximumSize().width() > 2000);
        QScrollBar* sideways = dialog.DirectoryList()->horizontalScrollBar();
        // The scroll range is set when the list is laid out, which may need a few turns of the
        // event loop, so the check is repeated until it holds or times out.
        QTRY_VERIFY(sideways->maximum() > 0);  // the chain is wider than the list

        const QSize listBefore = dialog.DirectoryList()->size();
        const QSize filesBefore = dialog.FileListBox()->size();
        dialog.resize(designed + QSize(400, 300));
        QTRY_COMPARE(dialog.size(), designed + QSize(400, 300));
        // The 400 extra pixels of width are shared equally, 200 for each list, while the 300 extra
        // pixels of height go to both lists in full. The label above spans them and takes all 400.
        QCOMPARE(dialog.DirectoryList()->size(), listBefore + QSize(200, 300));
        QCOMPARE(dialog.FileListBox()->size(), filesBefore + QSize(200, 300));
        QCOMPARE(dialog.DirectoryLabel()->width(), TDirSelectDialog::LabelWidth + 400);
        // The buttons must move right with the edge: still inside the window, and clear of the
        // widened file list.
        QVERIFY(dialog.OKBtn()->geometry().right() < dialog.width());
        QVERIFY(dialog.OKBtn()->x() > dialog.FileListBox()->geometry().right());
        const QString label = dialog.DirectoryLabel()->text();
        QVERIFY(dialog.DirectoryLabel()->fontMetrics().horizontalAdvance(label) <=
                dialog.DirectoryLabel()->width());
        QVERIFY(label.size() > 60);  // the wider label shows more of the path
        // The column is as wide as the deepest name at its indentation: scrolling reaches it.
        DirectoryListBox* list = dialog.DirectoryList();
        QTreeWidgetItem* open = list->ItemOf(deep);
        QVERIFY(open != nullptr);
        // The deepest of the 20 folders lies at least 21 levels below the root, because the
        // temporary folder adds one or more. Its text therefore starts 21 indentations or more
        // from the left, and the column must hold that plus the name.
        QVERIFY(list->header()->sectionSize(0) >=
                21 * list->indentation() + list->fontMetrics().horizontalAdvance(open->text(0)));
        dialog.hide();
    }

    void dirSelectShowingRereads() {
        test::TempDir dir;
        const std::string top = RealPath(dir.Folder("top"));
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(top, error));
        // The starting point: the folder is still empty, so the names found later can only come
        // from a second reading.
        QCOMPARE(Items(dialog.FileListBox()), QStringList());
        dir.File("top/new.txt", 1);
        dir.Folder("top/newdir");
        // Two entries were added without another SetDirectory(). Showing the dialog has to be
        // enough to pick them up, in the file list and in the folder list.
        test::RunModal(dialog, [&] {
            QCOMPARE(Items(dialog.FileListBox()), QStringList{"new.txt"});
            QVERIFY(dialog.DirectoryList()->ItemOf(top + "/newdir") != nullptr);
            dialog.reject();
        });
    }

    void dirSelectDriveOpensVolumeRoot() {
        test::TempDir dir;
        const std::string top = RealPath(dir.Folder("top"));
        TDirSelectDialog dialog;
        QString error;
        QVERIFY(dialog.SetDirectory(top, error));
        QComboBox* drives = dialog.DriveComboBox();
        int root = -1;
        for (int i = 0; i < drives->count() && root < 0; ++i) {
            const QString text = drives->itemText(i);
            // The root's row may be the bare path or the path followed by a label in brackets.
            // Other volumes also start with '/', so a test for the first character alone would
            // match them too.
            if (text == "/" || text.startsWith("/ [")) {
                root = i;
            }
        }
        QVERIFY(root >= 0);
        // Qt sends activated when the user picks a row, not when code sets the index, so the test
        // sends the signal itself.
        emit drives->activated(root);
        QCOMPARE(dialog.GetDirectory(), std::string("/"));
        QCOMPARE(CurrentDirectory(), std::string("/"));
        // Sending the signal does not move the selection, so the chooser has to keep the matching
        // row selected on its own.
        QCOMPARE(drives->currentIndex(), root);
    }

    void tabOrders() {
        // Each dialog's focus stops, from its first, as Tab walks them.
        auto walk = [](QDialog& dialog, QWidget* first, int stops) {
            dialog.show();
            // Keyboard focus exists only in an active window. Without this,
            // QApplication::focusWidget() could return null and the key presses below would have
            // no target.
            dialog.activateWindow();
            // QVERIFY contains a plain return, which does not compile in a lambda that returns a
            // list. The inner lambda returns nothing, so the macro fits there.
            [&] { QVERIFY(QTest::qWaitForWindowActive(&dialog)); }();
            first->setFocus(Qt::TabFocusReason);
            QList<QWidget*> order{QApplication::focusWidget()};
            // Counting starts at 1 because the first stop is already recorded: six stops take five
            // presses of Tab. The key is sent to whichever widget has the focus at that moment.
            for (int i = 1; i < stops; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                order << QApplication::focusWidget();
            }
            dialog.hide();
            return order;
        };

        TFileInfoDialog info;
        QCOMPARE(walk(info, info.OKBtn(), 6),
                 (QList<QWidget*>{info.OKBtn(), info.ReadOnlyCB(), info.HiddenCB(),
                                  info.ArchiveCB(), info.SystemCB(), info.CompressedCB()}));

        TDirSelectDialog chooser;
        QCOMPARE(walk(chooser, chooser.OKBtn(), 5),
                 (QList<QWidget*>{chooser.OKBtn(), chooser.CancelBtn(), chooser.DriveComboBox(),
                                  chooser.DirectoryList(), chooser.FileListBox()}));

        // A radio group is one stop: its chosen item.
        TPriSettingForm priority;
        // Class 128 is item 1 and class 64 is item 3. These are the checked buttons, and so the
        // ones where Tab has to stop in the two groups.
        priority.SetClasses(128, 64);
        QCOMPARE(walk(priority, priority.SPriorityItems()->button(1), 4),
                 (QList<QWidget*>{priority.SPriorityItems()->button(1),
                                  priority.DPriorityItems()->button(3), priority.OKButton(),
                                  priority.CancelButton()}));
    }

    // ---- priorities ----

    void priorityTables() {
        // The position is the item's row in the dialog and the number its class: 0 gives 256, 1
        // gives 128, 2 gives 32 and 3 gives 64. The numbers are in no numeric order, so they need
        // a table and cannot be calculated from the row.
        const int classes[] = {256, 128, 32, 64};
        for (int item = 0; item < 4; ++item) {
            QCOMPARE(PriorityItemToClass(item), classes[item]);
            QCOMPARE(PriorityClassToItem(classes[item]), item);
        }
        // A value outside the table falls back to item 2, the row of class 32. The same goes for
        // zero and negative numbers.
        QCOMPARE(PriorityClassToItem(16384), 2);
        QCOMPARE(PriorityClassToItem(0), 2);
        QCOMPARE(PriorityClassToItem(-1), 2);
    }

    void priorityDialog() {
        TPriSettingForm dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("優先順位設定"));
        QCOMPARE(dialog.size(), QSize(TPriSettingForm::ClientWidth, TPriSettingForm::ClientHeight));
        QCOMPARE(dialog.SPriority()->title(), QStringLiteral("検索時優先順位"));
        QCOMPARE(dialog.DPriority()->title(), QStringLiteral("削除時優先順位"));
        QStringList texts;
        for (QAbstractButton* button : dialog.SPriorityItems()->buttons()) {
            texts << button->text();
        }
        QCOMPARE(texts, (QStringList{"リアルタイム", "最高", "普通", "最低"}));

        // An unknown stored value opens on "普通"; OK turns it into 32.
        dialog.SetClasses(16384, 128);
        // The selection shows the fallback at work: 16384 is not in the table, so item 2 is
        // checked, while 128 finds its own row.
        QCOMPARE(dialog.SPriorityItems()->checkedButton()->text(), QStringLiteral("普通"));
        QCOMPARE(dialog.DPriorityItems()->checkedButton()->text(), QStringLiteral("最高"));
        QCOMPARE(
            test::RunModal(dialog, [&] { QTest::mouseClick(dialog.OKButton(), Qt::LeftButton); }),
            int(QDialog::Accepted));
        // The class is read back from the checked item, 2 here, and not from the number passed in,
        // so 16384 comes back as 32. The known value 128 survives the round trip.
        QCOMPARE(dialog.SearchClass(), 32);
        QCOMPARE(dialog.DeleteClass(), 128);
        // Compares the outer frame, title bar included, because a window's position refers to its
        // frame.
        QCOMPARE(dialog.frameGeometry().topLeft(),
                 QPoint(TPriSettingForm::DesignedLeft, TPriSettingForm::DesignedTop));

        // Choosing "最低" stores 64; Enter confirms.
        dialog.SetClasses(32, 32);
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // Item 3 stands for 64 and item 0 for 256. Both differ from
                                    // the starting value 32, so the results below prove that each
                                    // group stores its own choice.
                                    ClickRadio(dialog.SPriorityItems()->button(3));
                                    ClickRadio(dialog.DPriorityItems()->button(0));
                                    QTest::keyClick(dialog.SPriorityItems()->button(3),
                                                    Qt::Key_Return);
                                }),
                 int(QDialog::Accepted));
        QCOMPARE(dialog.SearchClass(), 64);
        QCOMPARE(dialog.DeleteClass(), 256);

        // Esc does not close it; CANCEL does, and the next opening shows the stored values.
        dialog.SetClasses(256, 64);
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // Picks a different item first, so that there is a change for
                                    // CANCEL to discard.
                                    ClickRadio(dialog.SPriorityItems()->button(2));
                                    QTest::keyClick(&dialog, Qt::Key_Escape);
                                    QVERIFY(dialog.isVisible());
                                    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
                                }),
                 int(QDialog::Rejected));
        // The caller passes the stored values in again before the next opening, and this replaces
        // the choice left over from the cancelled one.
        dialog.SetClasses(256, 64);
        QCOMPARE(dialog.SearchClass(), 256);
        QCOMPARE(dialog.DeleteClass(), 64);

        // Enter with CANCEL focused cancels.
        QCOMPARE(test::RunModal(dialog,
                                [&] {
                                    // As in the folder chooser, Enter follows the focus and does
                                    // not press OK from here.
                                    dialog.CancelButton()->setFocus();
                                    QTest::keyClick(dialog.CancelButton(), Qt::Key_Return);
                                }),
                 int(QDialog::Rejected));
    }

  private:
    // Set once in initTestCase() and only read afterwards, by cleanup().
    std::string startDirectory_;
};

}  // namespace kelvane

// Written out in place of a QTEST_MAIN macro because the font has to be set between creating the
// application and running the tests. Dialogs measure their texts with the application font, so a
// later change would come too late for them.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvane::UseJapaneseFont();  // as the program does
    kelvane::DialogsTest test;
    // qExec returns the number of failed tests, so the exit status is zero only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}
#include "dialogs_test.moc"
