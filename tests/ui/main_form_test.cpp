// The main window: start-up with and without a settings file, close, the settings-file error,
// the hints of the message panel, the commands' texts and the dialogs' handlers.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include <sys/stat.h>

#include "engine/progress.h"
#include "platform/files.h"
#include "storage/settings.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_box.h"
#include "ui/del_list_view.h"
#include "ui/dir_select.h"
#include "ui/file_info_dialog.h"
#include "ui/pri_set.h"
#include "ui/rule_page.h"
#include "ui/status_bar.h"
#include "ui/text_strip.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

// Reads up to the first NUL, because the conversion goes through c_str(). Comparing QStrings lets
// a failed QCOMPARE print both values, the Japanese ones included.
QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.c_str());
}

// Searches the whole tree below the window by object name and type, so a widget of the right name
// but another class counts as missing. It ends the run through qFatal because callers dereference
// the result at once, and QVERIFY's plain return does not fit a function that returns a pointer.
template <typename T>
T* Child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("no child %s", name);
    }
    return found;
}

// Moves the pointer over `widget` as the window system would (buttons up), so the event takes
// the path a real movement takes, through the widgets below it.
void PointerOver(QWidget* widget, QPoint at = QPoint(5, 5)) {
    // With no button down, Qt hands a move only to widgets that track the mouse, and an ignored
    // move goes on to the parent. sendEvent returns after delivery, so callers can check the
    // result on their next line.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Runs `act` on the next modal dialog that opens, from inside its own event loop.
void OnNextModal(std::function<void(QWidget*)> act) {
    // Has to be called before the step that opens the dialog, since that step blocks in the
    // dialog's event loop, where this zero timer then fires. `act` must close the dialog, or the
    // blocked caller never goes on. Callers capture locals by reference, which holds because they
    // stay inside the blocking call until `act` has run.
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        act(QApplication::activeModalWidget());
    });
}

}  // namespace

// Qt Test runs each private slot as a test of its own, apart from cleanup(), which it calls after
// each one. Every test builds its own window, and those that need particular files put them in
// place first, because start-up reads them during construction.
class MainFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Also runs after a failed check, which leaves its test early. A message box left open would
    // otherwise be counted by the next test that expects exactly one.
    void cleanup() { test::CloseMessageBoxes(); }

    void StartsWithDefaultsWithoutASettingsFile() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        // With no settings file, both paths lie beside the program and differ only in their
        // extension.
        QCOMPARE(Text(form.IniFilePath()), Text(w.programDir + "/kelvane.ini"));
        QCOMPARE(Text(form.RuleFilePath()), Text(w.programDir + "/kelvane.cfg"));
        QCOMPARE(Text(form.SearchRoot()), Text(CurrentDirectory()));
        QCOMPARE(form.pos(), QPoint(0, 0));
        QCOMPARE(form.size(), QSize(640, 480));
        QCOMPARE(form.SPriority(), 32);
        QCOMPARE(form.DPriority(), 32);
        QVERIFY(form.Rules().nodel.empty());
        QVERIFY(form.Rules().xdel.empty());
        QCOMPARE(Child<TextStrip>(form, "SelectDirShow")->Text(), Text(CurrentDirectory()));
        QCOMPARE(form.Rows().SortColumn(), ListColumn::Folder);
        QCOMPARE(form.Rows().SortDirection(), SortOrder::Ascending);
        QCOMPARE(ProgressTotal, 0);
        QCOMPARE(ProgressCurrent, 0);
        QCOMPARE(form.windowTitle(), QStringLiteral("KELVANE"));
        QCOMPARE(form.minimumSize(), QSize(640, 480));
        QVERIFY(!test::Exists(form.IniFilePath()));  // nothing is written before the close
    }

    void StartsFromTheSettingsAndRuleFiles() {
        test::TempDir dir(test::TestWorkDir());
        const std::string bin = dir.Folder("bin");
        // Every value differs from its default (position 0,0, size 640x480, both priorities 32),
        // so a setting that was not read shows up below.
        test::WriteFile(bin + "/kelvane.ini", "[KELVANE]\nCFG_FILE=" + bin +
                                                  "/my.cfg\nMIRROR=/some/where\nposX=30\n"
                                                  "posY=40\nwidth=700\nheight=520\n"
                                                  "SPriority=64\nDPriority=256\n");
        // Four NODEL lines leave two rules: /KEEP and /keep become equal once in capitals, the
        // empty one is dropped, and c:/temp/old becomes C:/TEMP/OLD. Of the three XDEL lines the
        // repeated .bak goes, leaving two.
        test::WriteFile(bin + "/my.cfg",
                        "<NODEL> /KEEP\n<NODEL> /keep\n<NODEL>\n<NODEL> c:/temp/old\n"
                        "<XDEL> ~tmp\n<XDEL> .bak\n<XDEL> .bak\n");
        WindowUnderTest w(nullptr, bin);
        TMainForm& form = *w.form;
        QCOMPARE(Text(form.RuleFilePath()), Text(bin + "/my.cfg"));
        QCOMPARE(Text(form.SearchRoot()), QStringLiteral("/some/where"));
        QCOMPARE(Child<TextStrip>(form, "SelectDirShow")->Text(), QStringLiteral("/some/where"));
        QCOMPARE(form.pos(), QPoint(30, 40));
        QCOMPARE(form.size(), QSize(700, 520));
        QCOMPARE(form.SPriority(), 64);
        QCOMPARE(form.DPriority(), 256);
        // Tidied, then sorted by the rules' order (dots, slashes and tildes do not count).
        QCOMPARE(form.Rules().nodel, (RuleList{"C:/TEMP/OLD", "/KEEP"}));
        QCOMPARE(form.Rules().xdel, (RuleList{".BAK", "~TMP"}));
        // The rule page on the second tab shows them as they now stand.
        auto* page = form.findChild<RulePage*>();
        // Found by class rather than by name, so Child's own check does not apply and the pointer
        // is tested here.
        QVERIFY(page != nullptr);
        QCOMPARE(page->parentWidget(), Child<QWidget>(form, "TabSheet1"));
        QAbstractItemModel* nodel = page->NodelList()->model();
        QCOMPARE(nodel->rowCount(), 2);
        QCOMPARE(nodel->index(0, 0).data().toString(), QStringLiteral("C:/TEMP/OLD"));
        QCOMPARE(nodel->index(1, 0).data().toString(), QStringLiteral("/KEEP"));
        QCOMPARE(page->FdelList()->model()->rowCount(), 2);
    }

    void CommandTextsAndAccelerators() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        // Top 16 and height 33 are common to all four, so only left and width are listed. Search
        // ends at 8 + 137 = 145 and Delete starts at 152, a gap of 7; Stop follows at the same
        // gap, while Finish stands 12 after Stop's end at 433.
        const struct {
            const char* name;
            const char* text;
            int left;
            int width;
        } buttons[] = {
            {"Search", "検索する(&S)", 8, 137},
            {"Delete", "削除する(&D)", 152, 137},
            {"Stop", "中断する(&A)", 296, 137},
            {"Finish", "終了(&X)", 445, 140},
        };
        for (const auto& b : buttons) {
            auto* button = Child<QPushButton>(form, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.text));
            QCOMPARE(button->geometry(), QRect(b.left, 16, b.width, 33));
        }
        // Texts must match character for character, with the ampersand that marks the access key.
        // Half-width katakana do not equal their full-width forms, so tidying the spelling in the
        // window breaks this table.
        const struct {
            const char* name;
            const char* text;
        } actions[] = {
            {"MenuLocation", "検索位置指定(&L)...."},
            {"MenuSearch", "検索する(&F)"},
            {"MenuDelete", "削除する(&D)"},
            {"MenuPreview", "削除の確認(&P)"},
            {"MenuAbort", "中断する(&A)"},
            {"MenuPriSet", "優先順位設定'(&S)...."},
            {"MenuExit", "終了(&X)"},
            {"MenuAbout", "KELVANEについて(&A)...."},
            {"FOpen", "開く(&O)"},
            {"DelFromList", "ﾘｽﾄから削除(&D)"},
            {"DelThisFile", "ﾌァｲﾙ削除"},
            {"FProperty", "ﾌﾟﾛﾊﾟﾃｨ(&R)"},
            {"MenuUndo", "元に戻す(&U)"},
        };
        for (const auto& a : actions) {
            QCOMPARE(form.findChild<QAction*>(QString::fromLatin1(a.name))->text(),
                     QString::fromUtf8(a.text));
        }
        QStringList menus;
        for (QAction* menu : form.menuBar()->actions()) {
            menus << menu->text();
        }
        QCOMPARE(menus, (QStringList{QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")}));
        QStringList file;
        // Separators become "-", so one comparison covers the entries, their order and their
        // grouping. Entries go by object name, which keeps this check apart from the wording.
        for (QAction* item : Child<QMenu>(form, "MenuFile")->actions()) {
            file << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        }
        QCOMPARE(file, (QStringList{"MenuLocation", "-", "MenuSearch", "MenuDelete", "MenuPreview",
                                    "MenuAbort", "MenuUndo", "-", "MenuPriSet", "-", "MenuExit"}));
        auto* popup = Child<QMenu>(form, "PMenu");
        QStringList items;
        for (QAction* item : popup->actions()) {
            items << (item->isSeparator() ? QStringLiteral("-") : item->objectName());
        }
        QCOMPARE(items, (QStringList{"FOpen", "DelFromList", "DelThisFile", "-", "FProperty", "-",
                                     "CheckSelected", "UncheckSelected", "SelectByReason", "-",
                                     "CopyPaths", "OpenFolder"}));
        QCOMPARE(popup->defaultAction()->objectName(), QStringLiteral("FOpen"));
        auto* tabs = Child<QTabWidget>(form, "PageControl");
        QCOMPARE(tabs->tabText(0), QStringLiteral("検索と削除"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("削除の制限"));
        auto* list = Child<DelListView>(form, "DelList");
        QCOMPARE(list->columnWidth(0), 135);
        QCOMPARE(list->columnWidth(1), 315);
        QCOMPARE(list->columnWidth(2), 135);
        // At start: Stop disabled, everything else enabled.
        QVERIFY(Child<QPushButton>(form, "Search")->isEnabled());
        QVERIFY(Child<QPushButton>(form, "Delete")->isEnabled());
        QVERIFY(!Child<QPushButton>(form, "Stop")->isEnabled());
        // Unlike the Stop button, this entry stays enabled with no run going, so triggering it
        // then must be harmless; MenuAbortWithoutARunDoesNothing checks that.
        QVERIFY(form.findChild<QAction*>("MenuAbort")->isEnabled());
        QVERIFY(!form.findChild<QAction*>("MenuUndo")->isEnabled());  // nothing to put back yet
    }

    void CloseWritesSettingsAndTidiedRules() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.show();
        // Move and resize come after the window is on screen, so they act on a real, placed
        // window.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(12, 34);
        form.resize(800, 600);
        form.SetSearchRoot("/data/photos");
        // Rules() gives access to the form's own rules, so this assignment changes what the close
        // will save. The repeat and the empty entry are there to be tidied away.
        form.Rules().nodel = {"/A", "/A", "", "/B"};
        form.Rules().xdel = {".TMP"};
        form.findChild<QAction*>("MenuExit")->trigger();
        QVERIFY(!form.isVisible());

        // Neither "unused" equals a value expected below, so the checks cannot pass on these
        // arguments and must be met from the file.
        const Settings saved = LoadSettings(form.IniFilePath(), "unused", "unused");
        QCOMPARE(Text(saved.ruleFilePath), Text(w.programDir + "/kelvane.cfg"));
        QCOMPARE(Text(saved.searchRoot), QStringLiteral("/data/photos"));
        // Compared with where the window really stands rather than with 12,34, because a window
        // system may place it elsewhere.
        QCOMPARE(QPoint(saved.posX, saved.posY), form.pos());
        QCOMPARE(QSize(saved.width, saved.height), QSize(800, 600));
        QCOMPARE(saved.sPriority, 32);
        QCOMPARE(saved.dPriority, 32);
        // Four NODEL entries shrink to two, each written on its own line behind its tag, with the
        // XDEL rules after them.
        QCOMPARE(Text(test::ReadFile(w.programDir + "/kelvane.cfg")),
                 QStringLiteral("<NODEL> /A\n<NODEL> /B\n<XDEL> .TMP\n"));
    }

    // The settings file cannot be written (a folder stands in its place): the error box, the
    // window stays open, the rules are neither tidied nor saved; a run has been stopped.
    void SettingsFileErrorKeepsTheWindowOpen() {
        test::TempDir dir(test::TestWorkDir());
        const std::string bin = dir.Folder("bin");
        // A folder at this path defeats the write whatever rights the test runs with; a read-only
        // file would not stop root.
        dir.Folder("bin/kelvane.ini");
        // Slow on purpose, so that the search is still going when the window is asked to close.
        // Declared before the window, which gets only a raw pointer, so it is destroyed after it.
        auto fs = test::SlowTree("/W", 400, 3, std::chrono::microseconds(2000));
        WindowUnderTest w(fs.get(), bin);
        TMainForm& form = *w.form;
        form.SetSearchRoot("/W");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SearchClick();
        // A first row proves the run is under way; only then does the close have a worker to stop.
        QTRY_VERIFY(form.Rows().size() > 0);
        form.Rules().nodel = {"/A", "/A"};  // (the search tidied them when it started)

        // close() returns false when the window refuses. It returns here with the error box still
        // to be looked at, so the box does not block the caller.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        // The run is stopped even though the window stays, so a refused close still costs the user
        // the search.
        QVERIFY(!form.WorkerRunning());
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kErrorBoxName).first();
        QCOMPARE(box->text(), Text(bin + "/kelvane.ini に書き込めません."));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowTitle(), QStringLiteral("KELVANE"));
        // The repeat is still there, which shows that tidying waits until the settings have been
        // written.
        QCOMPARE(form.Rules().nodel, (RuleList{"/A", "/A"}));
        QVERIFY(!test::Exists(bin + "/kelvane.cfg"));
        test::CloseMessageBoxes();

        // Each further attempt meets the same error, until the file can be written.
        form.findChild<QAction*>("MenuExit")->trigger();
        QVERIFY(form.isVisible());
        test::CloseMessageBoxes();
        // remove() deletes a folder only when it is empty, so this also relies on the failed
        // attempts having left nothing inside.
        std::filesystem::remove(bin + "/kelvane.ini");
        QVERIFY(form.close());
        QVERIFY(test::Exists(bin + "/kelvane.ini"));
        // The close that succeeds tidies at last: two equal rules become one line.
        QCOMPARE(Text(test::ReadFile(bin + "/kelvane.cfg")), QStringLiteral("<NODEL> /A\n"));
    }

    // The rule file cannot be written: its box, and the window closes all the same.
    void RuleFileErrorIsShownAndTheWindowCloses() {
        test::TempDir dir(test::TestWorkDir());
        const std::string bin = dir.Folder("bin");
        // An entry that is present but empty is taken as it stands, so the rule file's path is
        // empty instead of the default beside the program, and no file can be written there.
        test::WriteFile(bin + "/kelvane.ini", "[KELVANE]\nCFG_FILE=\n");
        WindowUnderTest w(nullptr, bin);
        TMainForm& form = *w.form;
        QCOMPARE(Text(form.RuleFilePath()), QString());
        form.show();
        // Unlike a settings error, a rule file error does not hold the window back.
        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kErrorBoxName).first();
        // The path stands between ファイル and に書き込めません, so an empty path leaves the two joined. The
        // next test sees the same text with a path in it.
        QCOMPARE(box->text(), QStringLiteral("ファイルに書き込めません"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QVERIFY(box->parentWidget() == nullptr);  // outlives the main window
    }

    // A rule file that is there but cannot be read (a FIFO, a folder): a warning at start-up
    // names it with the reason, the window works without its rules, and the close does not
    // save over it but says so in the rule file's box, and closes.
    void UnreadableRuleFileIsReportedAndNeverSavedOver() {
        for (const char* kind : {"fifo", "folder"}) {
            test::TempDir dir(test::TestWorkDir());
            const std::string bin = dir.Folder("bin");
            const std::string rules = bin + "/kelvane.cfg";
            if (std::string(kind) == "fifo") {
                // Mode 0600 lets the owner read and write, so the refusal comes from the kind of
                // file and not from its rights. A plain blocking open for reading would wait here
                // for a writer and hang start-up.
                QCOMPARE(mkfifo(rules.c_str(), 0600), 0);
            } else {
                dir.Folder("bin/kelvane.cfg");
            }
            WindowUnderTest w(nullptr, bin);
            TMainForm& form = *w.form;
            QTRY_COMPARE(test::MessageBoxes(kReadWarningBoxName).size(), 1);
            QMessageBox* warning = test::MessageBoxes(kReadWarningBoxName).first();
            QCOMPARE(warning->text(), Text("ファイル" + rules + "を読み込めません"));
            QCOMPARE(warning->icon(), QMessageBox::Warning);
            QCOMPARE(warning->windowTitle(), QStringLiteral("KELVANE"));
            QVERIFY(!warning->informativeText().isEmpty());
            QVERIFY(form.Rules().nodel.empty());
            test::CloseMessageBoxes();

            // Gives the close a rule to save, so that leaving the path alone is a real refusal and
            // not just a lack of anything to write.
            form.Rules().nodel = {"/NEW"};
            form.show();
            QVERIFY(form.close());
            QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
            QCOMPARE(test::MessageBoxes(kErrorBoxName).first()->text(),
                     Text("ファイル" + rules + "に書き込めません"));
            struct stat st {};
            // lstat looks at the path itself without opening it, so it cannot block on the FIFO. A
            // save that renamed a new file into place would show here as a regular file.
            QCOMPARE(lstat(rules.c_str(), &st), 0);
            QVERIFY(std::string(kind) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
            QVERIFY(test::Exists(bin + "/kelvane.ini"));  // the settings are saved as ever
            test::CloseMessageBoxes();
        }
    }

    // A settings file that cannot be read (a FIFO): a warning at start-up, the defaults, and
    // at close the settings file's error, which keeps the window open while it stays so.
    void UnreadableSettingsFileIsReported() {
        test::TempDir dir(test::TestWorkDir());
        const std::string bin = dir.Folder("bin");
        const std::string ini = bin + "/kelvane.ini";
        QCOMPARE(mkfifo(ini.c_str(), 0600), 0);
        WindowUnderTest w(nullptr, bin);
        TMainForm& form = *w.form;
        QTRY_COMPARE(test::MessageBoxes(kReadWarningBoxName).size(), 1);
        QCOMPARE(test::MessageBoxes(kReadWarningBoxName).first()->text(),
                 Text("ファイル" + ini + "を読み込めません"));
        QCOMPARE(form.size(), QSize(640, 480));
        test::CloseMessageBoxes();
        form.show();
        // Stricter than for an unreadable rule file, where the window closes: here it stays until
        // the path is freed below.
        QVERIFY(!form.close());
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        test::CloseMessageBoxes();
        struct stat st {};
        QCOMPARE(lstat(ini.c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        std::filesystem::remove(ini);
        QVERIFY(form.close());
    }

    // A search folder whose name holds a newline cannot be stored: the close fails with the
    // settings file's error and the file keeps its old value; nothing is reported as saved.
    void SearchFolderWithANewlineIsNotSaved() {
        test::TempDir dir(test::TestWorkDir());
        const std::string bin = dir.Folder("bin");
        const std::string old = "[KELVANE]\nMIRROR=/old\n";
        test::WriteFile(bin + "/kelvane.ini", old);
        WindowUnderTest w(nullptr, bin);
        TMainForm& form = *w.form;
        // The file holds one entry to a line, so this value would be cut after "two" and "lines"
        // would stand as a line of its own.
        form.SetSearchRoot("/data/two\nlines");
        form.show();
        QVERIFY(!form.close());
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        QCOMPARE(test::MessageBoxes(kErrorBoxName).first()->text(),
                 Text(bin + "/kelvane.ini に書き込めません."));
        // The whole content is compared, so a refused save may not touch any part of the file, not
        // even to add the other settings.
        QCOMPARE(Text(test::ReadFile(bin + "/kelvane.ini")), Text(old));
        test::CloseMessageBoxes();
        // A space is no obstacle; only the line break was.
        form.SetSearchRoot("/data/one line");
        QVERIFY(form.close());
        QCOMPARE(Text(LoadSettings(bin + "/kelvane.ini", "", "").searchRoot),
                 QStringLiteral("/data/one line"));
    }

    void MenuAbortWithoutARunDoesNothing() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.findChild<QAction*>("MenuAbort")->trigger();
        QVERIFY(!form.WorkerRunning());
        QVERIFY(Child<QPushButton>(form, "Search")->isEnabled());
        QVERIFY(!Child<QPushButton>(form, "Stop")->isEnabled());
    }

    // The hint of the folder strip stays until the pointer passes over the page, the button
    // strip, the list or the tabs; the status bar and the rule page leave it alone.
    void MessagePanelHints() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        StatusBar* bar = form.StatusBarWidget();
        const QString hint = QStringLiteral("ダブルクリックすると場所を指定できます");

        // Each check that the hint goes away needs the hint set afresh first, or an already empty
        // message would let it pass.
        PointerOver(Child<TextStrip>(form, "SelectDirShow"));
        QCOMPARE(bar->Message(), hint);
        PointerOver(bar);
        QCOMPARE(bar->Message(), hint);
        PointerOver(Child<QWidget>(form, "Panel1"));
        QCOMPARE(bar->Message(), QString());

        PointerOver(Child<TextStrip>(form, "SelectDirShow"));
        PointerOver(Child<QPushButton>(form, "Search"));  // a button has no hint handler
        QCOMPARE(bar->Message(), hint);
        PointerOver(Child<QWidget>(form, "MainPage"));
        QCOMPARE(bar->Message(), QString());

        PointerOver(Child<TextStrip>(form, "SelectDirShow"));
        // The tab widget signals a change only when the index differs. It goes from 0 to 1 here
        // and back to 0 at the end, so both steps count.
        Child<QTabWidget>(form, "PageControl")->setCurrentIndex(1);
        QCOMPARE(bar->Message(), QString());
        // The event goes straight to the strip, so it sets the hint even while the other tab is in
        // front.
        PointerOver(Child<TextStrip>(form, "SelectDirShow"));
        PointerOver(Child<QWidget>(form, "TabSheet1"));
        QCOMPARE(bar->Message(), hint);
        Child<QTabWidget>(form, "PageControl")->setCurrentIndex(0);
        QCOMPARE(bar->Message(), QString());
    }

    void SetLocateTakesTheChosenFolder() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        TDirSelectDialog dialog;
        form.SetDialogs(nullptr, nullptr, nullptr, &dialog);
        const std::string root = w.home.Folder("root");
        // The folder has to exist: with a vanished root SetLocate shows an error and opens no
        // dialog, as the next test checks.
        form.SetSearchRoot(root);

        QString title;
        // The title is only stored here and compared after the dialog has closed. A failed check
        // inside would leave just this function, skip the reject and keep the test stuck in the
        // dialog.
        OnNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        });
        form.SetLocate();
        QCOMPARE(title, QStringLiteral("検索位置指定"));
        QCOMPARE(Text(form.SearchRoot()), Text(root));

        OnNextModal([&](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
        form.findChild<QAction*>("MenuLocation")->trigger();
        QCOMPARE(Text(form.SearchRoot()), Text(root));  // OK on the folder it opened with
        QCOMPARE(Child<TextStrip>(form, "SelectDirShow")->Text(), Text(root));

        bool opened = false;
        OnNextModal([&](QWidget* modal) {
            // Comparing addresses proves that the double click opens the very dialog handed to
            // SetDialogs.
            opened = modal == &dialog;
            static_cast<QDialog*>(modal)->reject();
        });
        QTest::mouseDClick(Child<TextStrip>(form, "SelectDirShow"), Qt::LeftButton);
        QVERIFY(opened);
    }

    void SetLocateWithAVanishedRootShowsTheErrorAndNoDialog() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        TDirSelectDialog dialog;
        form.SetDialogs(nullptr, nullptr, nullptr, &dialog);
        form.show();
        const std::string gone = w.home.path() + "/gone";
        form.SetSearchRoot(gone);
        // No OnNextModal is set up, so a dialog opening here by mistake would have nobody to close
        // it and would hold the test.
        form.SetLocate();  // returns at once: no dialog opens
        QVERIFY(!dialog.isVisible());
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        QCOMPARE(test::MessageBoxes(kErrorBoxName).first()->icon(), QMessageBox::Critical);
        // The unusable folder is kept as the search root and still shown; the error does not fall
        // back to another one.
        QCOMPARE(Text(form.SearchRoot()), Text(gone));
        QCOMPARE(Child<TextStrip>(form, "SelectDirShow")->Text(), Text(gone));
    }

    void PrioritiesComeFromTheDialogOnOkOnly() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        TPriSettingForm dialog;
        form.SetDialogs(nullptr, nullptr, &dialog, nullptr);
        // No item has the number -1, so the later comparison with 2 also proves that the dialog
        // was opened.
        int shownSearchItem = -1;
        OnNextModal([&](QWidget*) {
            // Read before any click, so it shows what the form preselected: item 2 for the
            // starting priority of 32.
            shownSearchItem = dialog.SPriorityItems()->checkedId();
            dialog.SPriorityItems()->button(3)->click();  // 最低: 64
            dialog.DPriorityItems()->button(1)->click();  // 最高: 128
            QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
        });
        form.findChild<QAction*>("MenuPriSet")->trigger();
        QCOMPARE(shownSearchItem, 2);  // 32, 普通
        QCOMPARE(form.SPriority(), 64);
        QCOMPARE(form.DPriority(), 128);

        OnNextModal([&](QWidget*) {
            // Picks another item before Cancel, so unchanged values of 64 and 128 prove that the
            // choice was dropped.
            dialog.SPriorityItems()->button(0)->click();
            QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        });
        form.MenuPriSetClick();
        QCOMPARE(form.SPriority(), 64);
        QCOMPARE(form.DPriority(), 128);
    }

    void AboutBoxShowsModally() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        TAboutBox about;
        form.SetDialogs(&about, nullptr, nullptr, nullptr);
        QString caption;
        OnNextModal([&](QWidget* modal) {
            caption = modal->windowTitle();
            // Pressing the real button, rather than calling accept(), tests that OK is wired to
            // close the box; the Accepted result below depends on it.
            QTest::mouseClick(modal->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        form.findChild<QAction*>("MenuAbout")->trigger();
        QCOMPARE(caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QCOMPARE(about.size(), QSize(266, 156));
    }
};

}  // namespace kelvane

// Stands outside the namespace, hence the full name. The class is declared in a .cpp with
// Q_OBJECT, so moc's output has to be included here, after it.
KELVANE_UI_TEST_MAIN(kelvane::MainFormTest)
#include "main_form_test.moc"
