// The rule-list page: adding, editing in place, naming and picking the rule file, layout.
#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "platform/current_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/run_modal.h"
#include "ui/message_box.h"
#include "ui/rule_page.h"

namespace kelvane {
namespace {

// Reads the text of column 0 through the view's model, top row first, so the tests compare what
// the list displays, order included, and not just the rules held in the state.
QStringList Shown(QTreeView* view) {
    QStringList rows;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        rows << view->model()->index(row, 0).data().toString();
    }
    return rows;
}

// Binary mode keeps the "\r\n" and "\n" in the test texts as written. An existing file is
// overwritten, and the stream closes on return, so the page can read the file at once.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A page with its own rule state, shown so that keys and clicks reach it.
struct Page {
    // Declared before the page because members are built in this order: the page is made from this
    // state, and the testers from the page's two models. Destruction runs the other way, so the
    // state outlives the page.
    RuleState state;
    RulePage page{state};
    // The testers stay attached while a test adds, edits and loads rules. A model that signals its
    // row changes wrongly fails the test even when the final rows are right.
    QAbstractItemModelTester nodelTester{page.NodelList()->model()};
    QAbstractItemModelTester fdelTester{page.FdelList()->model()};
    Page() {
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
};

// Commits `text` as the new text of `row` through the list's in-place editor.
void EditInPlace(QTreeView* view, int row, const QString& text, bool commit = true) {
    // With commit false the edit ends with Escape in place of Return, so the typed text must be
    // dropped. The row is an index before the edit; a committed text may end up in another row.
    const QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    QTest::keyClick(view, Qt::Key_F2);  // the list's own key to edit the highlighted rule
    // Closed editors are deleted later; only the one just opened may be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An item view makes its editors children of the viewport, so that is where the one just
    // opened is found.
    const auto editors = view->viewport()->findChildren<QLineEdit*>();
    QCOMPARE(editors.size(), 1);
    QLineEdit* editor = editors.first();
    QCOMPARE(editor->text(), index.data().toString());
    // Selecting all makes the typed keys replace the old rule; with blanks typed, the editor then
    // holds nothing but blanks.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
    QCoreApplication::processEvents();  // the delegate commits and closes in a queued call
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view->viewport()->findChildren<QLineEdit*>().isEmpty());
}

}  // namespace

// Most tests here build a Page, fill its state directly, call Refresh and then act through keys or
// the dialog. They check both the state and the displayed rows, because the page has to keep the
// two in step.
class RulePageTest : public QObject {
    Q_OBJECT
  private slots:
    // The current directory belongs to the whole process, and nameRuleFileAndLoadTwice moves it
    // into a temporary folder. It is kept here so that cleanup can go back after each test
    // function, a failed one included.
    void initTestCase() { startDirectory_ = CurrentDirectory(); }
    void cleanup() {
        int error = 0;
        ChangeCurrentDirectory(startDirectory_, error);
    }

    // Typed text is normalised before it is compared or added: " c:\temp " loses its outer blanks,
    // the backslash becomes a slash and the letters become capitals, which gives C:/TEMP.
    void addWithEnter_data() {
        QTest::addColumn<bool>("force");  // AddForce / FdelList, else AddNo / NodelList
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("boxAfter");
        const int none = Qt::NoModifier;
        // Both lists start as {"/B", "/D"}.
        QTest::newRow("blanks and slashes") << false << " c:\\temp " << int(Qt::Key_Return) << none
                                            << QStringList{"/B", "C:/TEMP", "/D"} << "";
        // The order is not byte order, in which "/" comes before "A". A.BAK goes ahead of /B, and
        // C:/TEMP above lands between /B and /D, as if the slash did not count.
        QTest::newRow("sorted in") << true << "a.bak" << int(Qt::Key_Return) << none
                                   << QStringList{"A.BAK", "/B", "/D"} << "";
        // "/d" becomes "/D" first and then equals a rule already there, so the list keeps its two
        // rows. The box is emptied all the same.
        QTest::newRow("repeat kept once")
            << false << "/d" << int(Qt::Key_Return) << none << QStringList{"/B", "/D"} << "";
        QTest::newRow("blanks only add nothing")
            << true << "   " << int(Qt::Key_Return) << none << QStringList{"/B", "/D"} << "";
        QTest::newRow("shift+enter adds")
            << true << "x" << int(Qt::Key_Return) << int(Qt::ShiftModifier)
            << QStringList{"/B", "/D", "X"} << "";
        // The keypad's Enter has a key code of its own, Key_Enter, and must add just as Key_Return
        // does, whatever modifiers are held.
        QTest::newRow("ctrl+keypad enter adds")
            << false << "x" << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier)
            << QStringList{"/B", "/D", "X"} << "";
        QTest::newRow("other keys only edit")
            << false << "x" << int(Qt::Key_Tab) << none << QStringList{"/B", "/D"} << "x";
    }
    void addWithEnter() {
        QFETCH(bool, force);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, expected);
        QFETCH(QString, boxAfter);
        Page p;
        // Both lists start with the same rules, so a rule added to the wrong one shows up in the
        // last check.
        p.state.nodel = {"/B", "/D"};
        p.state.xdel = {"/B", "/D"};
        // The state was changed behind the page's back, after the page was built; Refresh makes
        // the lists show it.
        p.page.Refresh();
        QLineEdit* box = force ? p.page.AddForce() : p.page.AddNo();
        QTreeView* list = force ? p.page.FdelList() : p.page.NodelList();
        box->setFocus();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Shown(list), expected);
        QCOMPARE(box->text(), boxAfter);
        // The other list is untouched.
        QCOMPARE(Shown(force ? p.page.NodelList() : p.page.FdelList()), (QStringList{"/B", "/D"}));
    }

    // The result is 1 for a key that is not Enter, which leaves the rules alone, and 0 once Enter
    // was handled. Blanks also give 0, so 0 does not mean that a rule was added.
    void addRuleFromEditReturnsWhetherEnterWasHandled() {
        RuleList rules{"A"};
        QCOMPARE(AddRuleFromEdit(Qt::Key_A, rules, "b"), 1);
        QCOMPARE(rules, RuleList{"A"});
        QCOMPARE(AddRuleFromEdit(Qt::Key_Return, rules, "  "), 0);
        QCOMPARE(rules, RuleList{"A"});
        QCOMPARE(AddRuleFromEdit(Qt::Key_Return, rules, "b"), 0);
        QCOMPARE(rules, (RuleList{"A", "B"}));
    }

    void editInPlace() {
        Page p;
        p.state.xdel = {"/A", "/M"};
        p.page.Refresh();
        QTreeView* list = p.page.FdelList();

        // A new text is normalised and sorted in.
        EditInPlace(list, 0, "d:/old/");
        QCOMPARE(p.state.xdel, (RuleList{"D:/OLD/", "/M"}));
        QCOMPARE(Shown(list), (QStringList{"D:/OLD/", "/M"}));

        // Cancelling changes nothing.
        EditInPlace(list, 1, "zzz", false);
        QCOMPARE(p.state.xdel, (RuleList{"D:/OLD/", "/M"}));

        // Edited to blanks: an empty row stays, first in order, until the next tidy.
        EditInPlace(list, 1, "   ");
        // The blanked "/M" was row 1 and is now row 0, since the empty text sorts first. In-place
        // editing sorts the list but does not remove the blank rule.
        QCOMPARE(p.state.xdel, (RuleList{"", "D:/OLD/"}));
        QCOMPARE(list->model()->rowCount(), 2);
        // Adding a rule with Enter tidies the list: "", "D:/OLD/" and the new "Q" become
        // "D:/OLD/", "Q".
        p.page.AddForce()->setFocus();
        QTest::keyClicks(p.page.AddForce(), "q");
        QTest::keyClick(p.page.AddForce(), Qt::Key_Return);
        QCOMPARE(p.state.xdel, (RuleList{"D:/OLD/", "Q"}));
        QCOMPARE(Shown(list), (QStringList{"D:/OLD/", "Q"}));
    }

    void editKeepsBytesThatAreNotUtf8WhenTextUnchanged() {
        Page p;
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // "B" is one. The byte 0xFF never occurs in UTF-8, so this rule cannot survive a trip
        // through QString.
        p.state.nodel = {
            "A\xff"
            "B"};
        p.page.Refresh();
        QTreeView* list = p.page.NodelList();
        const QModelIndex index = list->model()->index(0, 0);
        // Writes back the displayed text, as an editor closed without a change would. The stored
        // bytes must stay, not be replaced by a conversion of that text.
        QVERIFY(list->model()->setData(index, index.data()));
        QCOMPARE(p.state.nodel, RuleList{"A\xff"
                                         "B"});
        // A text that does differ is stored in normalised form, and here the blank inside it goes
        // too.
        QVERIFY(list->model()->setData(index, QStringLiteral("a b")));
        QCOMPARE(p.state.nodel, RuleList{"AB"});
    }

    void nameRuleFileAndLoadTwice() {
        test::TempDir dir;
        WriteFile(dir.path() + "/rules.cfg", "<NODEL> c:/a\r\n<XDEL> .bak\r\n");
        Page p;
        p.state.nodel = {"/Z"};
        p.state.ruleFilePath = "/old.cfg";
        p.page.Refresh();
        int error = 0;
        QVERIFY(ChangeCurrentDirectory(dir.path(), error));

        // A name without a folder is read from the current directory; it is kept as typed.
        QLineEdit* input = p.page.CfgNameInput();
        input->setFocus();
        // The box is still empty here, as Refresh does not copy the rule file's path into it, so
        // the typed keys are the whole name.
        QTest::keyClicks(input, "rules.cfg");
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(p.state.ruleFilePath, std::string("rules.cfg"));
        QCOMPARE(input->text(), QStringLiteral("rules.cfg"));
        // Loading adds to the rules already there: "/Z" stays, and "c:/a" from the file is
        // normalised and sorted in before it.
        QCOMPARE(Shown(p.page.NodelList()), (QStringList{"C:/A", "/Z"}));
        QCOMPARE(Shown(p.page.FdelList()), (QStringList{".BAK"}));

        // Loading it again shows every rule twice, until the next tidy.
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(Shown(p.page.NodelList()), (QStringList{"C:/A", "C:/A", "/Z"}));
        QCOMPARE(Shown(p.page.FdelList()), (QStringList{".BAK", ".BAK"}));
        p.page.AddNo()->setFocus();
        QTest::keyClicks(p.page.AddNo(), "/y");
        QTest::keyClick(p.page.AddNo(), Qt::Key_Return);
        QCOMPARE(Shown(p.page.NodelList()), (QStringList{"C:/A", "/Y", "/Z"}));

        // As typed: blanks stay; a missing file adds nothing but is still the rule file.
        input->setText(QStringLiteral(" rules.cfg"));
        // The leading blank is part of the name, so this is a different file, one that is not in
        // the folder. The path changes and the rules do not.
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(p.state.ruleFilePath, std::string(" rules.cfg"));
        QCOMPARE(Shown(p.page.NodelList()), (QStringList{"C:/A", "/Y", "/Z"}));

        // Enter in an empty box empties the path and loads nothing.
        input->clear();
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(p.state.ruleFilePath, std::string());
        QCOMPARE(p.page.NodelList()->model()->rowCount(), 3);
    }

    // A named rule file that is there but cannot be read (a FIFO): the warning names it, and
    // the file is marked so that the close never saves over it, until it is read in full.
    void unreadableRuleFileIsReportedAndGuarded() {
        test::TempDir dir;
        const std::string path = dir.path() + "/rules.cfg";
        // Mode 0600 lets the owner read, so it is the kind of file and not its permissions that
        // makes it unreadable. A plain blocking open of a FIFO would wait for a writer and hang
        // the test.
        QCOMPARE(mkfifo(path.c_str(), 0600), 0);
        Page p;
        QLineEdit* input = p.page.CfgNameInput();
        input->setText(QString::fromStdString(path));
        QTest::keyClick(input, Qt::Key_Return);
        const auto boxes = p.page.findChildren<QMessageBox*>(kReadWarningBoxName);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(),
                 QString::fromStdString("ファイル" + path + "を読み込めません"));
        QVERIFY(!p.state.guard.MayReplace(path));
        // Deleted at once so that the search after the second load can find only a new warning.
        delete boxes.first();

        // The FIFO has to go first: opening it for writing would block, as nothing reads from it.
        // The same path then names a regular file, and reading that in full lifts the guard.
        std::filesystem::remove(path);
        WriteFile(path, "<XDEL> .bak\n");
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(p.page.findChildren<QMessageBox*>(kReadWarningBoxName).isEmpty());
        QVERIFY(p.state.guard.MayReplace(path));
        QCOMPARE(Shown(p.page.FdelList()), (QStringList{".BAK"}));
    }

    void pickRuleFile() {
        test::TempDir dir;
        WriteFile(dir.path() + "/old.cfg", "<XDEL> .tmp\n");
        Page p;
        p.state.ruleFilePath = "before.cfg";
        p.state.nodel = {"/K"};
        p.page.Refresh();

        // Cancel: nothing changes.
        bool picked = true;
        // The first function opens the dialog and returns when it closes; the second acts on it
        // while it is open. picked starts as true, so the false checked below must come from the
        // cancelled call.
        test::RunModal(
            [&] {
                picked = p.page.cfg_selectClick();
                return 0;
            },
            [&] { p.page.CfgDialog()->reject(); });
        QVERIFY(!picked);
        QCOMPARE(p.state.ruleFilePath, std::string("before.cfg"));
        QVERIFY(p.page.CfgNameInput()->text().isEmpty());

        // A name that does not exist, typed without a suffix: "cfg" is added, nothing is
        // loaded, the box shows the new path.
        QFileDialog* dialog = p.page.CfgDialog();
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("すべて (*)")});
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("cfg"));
        // AnyFile lets a name be accepted that does not exist yet, although the dialog is in open
        // mode; the pick of "fresh" below depends on it.
        QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(dialog->isSizeGripEnabled());
        const QString folder = QString::fromStdString(dir.path());
        test::RunModal(
            [&] {
                picked = p.page.cfg_selectClick();
                return 0;
            },
            [&] {
                dialog->setDirectory(folder);
                // This is the object name of the line edit in Qt's own file dialog; a native
                // dialog would have no such child.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name != nullptr);
                name->setText(QStringLiteral("fresh"));
                // accept is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs and adds the suffix: "fresh" becomes
                // "fresh.cfg".
                static_cast<QDialog*>(dialog)->accept();
            });
        QVERIFY(picked);
        const std::string fresh = dir.path() + "/fresh.cfg";
        QCOMPARE(p.state.ruleFilePath, fresh);
        QCOMPARE(p.page.CfgNameInput()->text(), QString::fromStdString(fresh));
        QCOMPARE(Shown(p.page.NodelList()), (QStringList{"/K"}));
        QCOMPARE(p.page.FdelList()->model()->rowCount(), 0);

        // The next opening shows the last pick; an existing file picked is loaded.
        QString shownName;
        test::RunModal(
            [&] {
                picked = p.page.cfg_selectClick();
                return 0;
            },
            [&] {
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                shownName = name->text();
                // A bare name is enough, because the dialog is still in the folder of the last
                // pick.
                name->setText(QStringLiteral("old.cfg"));
                static_cast<QDialog*>(dialog)->accept();
            });
        QCOMPARE(shownName, QStringLiteral("fresh.cfg"));
        QCOMPARE(p.state.ruleFilePath, dir.path() + "/old.cfg");
        QCOMPARE(Shown(p.page.FdelList()), (QStringList{".TMP"}));
    }

    void layoutFollowsWidth() {
        Page p;
        p.page.resize(636, 527);
        // Lets pending resize and layout events run, so that the widths are read after the layout.
        QCoreApplication::processEvents();
        QCOMPARE(p.page.AddNoListPanel()->width(), 318);
        QCOMPARE(p.page.AddForceListPanel()->width(), 318);
        QCOMPARE(p.page.AddNo()->width(), 228);
        QCOMPARE(p.page.AddForce()->width(), 238);
        p.page.resize(701, 480);
        QCoreApplication::processEvents();
        // An odd width leaves one pixel over, and the right to it goes to the AddForce panel: 701
        // splits into 350 and 351, where 636 gave 318 twice.
        QCOMPARE(p.page.AddNoListPanel()->width(), 350);
        QCOMPARE(p.page.AddForceListPanel()->width(), 351);
        for (QTreeView* list : {p.page.NodelList(), p.page.FdelList()}) {
            // The column keeps its fixed width whatever the width of the panel.
            QCOMPARE(list->header()->sectionSize(0), RulePage::ColumnWidth);
            QCOMPARE(list->model()->columnCount(), 1);
        }
        QCOMPARE(p.page.NodelList()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("削除対象外"));
        QCOMPARE(p.page.FdelList()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("強制削除"));
        QCOMPARE(p.page.CfgSelect()->text(), QStringLiteral("ファイル選択"));
    }

  private:
    std::string startDirectory_;
};

}  // namespace kelvane

// Builds a QApplication, which the widgets need, before the tests run.
QTEST_MAIN(kelvane::RulePageTest)
#include "rule_page_test.moc"
