// 元に戻す: the window puts back what its last deletion moved.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "tests/ui/ui_test_support.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

QAction* Undo(TMainForm& form) {
    return form.findChild<QAction*>(QStringLiteral("MenuUndo"));
}

void SelectRowNamed(TMainForm& form, const QString& name) {
    auto* list = form.findChild<QTreeView*>("DelList");
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 0).data().toString() == name) {
            list->setCurrentIndex(list->model()->index(r, 1));
        }
    }
}

std::string JournalPath() {
    return std::string(getenv("XDG_STATE_HOME")) + "/kelvane/last-deletion";
}

}  // namespace

class UndoTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    // A deletion run moves its targets; 元に戻す brings every one back and is then disabled.
    void UndoPutsBackWhatTheRunMoved() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        QVERIFY(Undo(form) != nullptr);
        QVERIFY(!Undo(form)->isEnabled());  // nothing moved yet
        const std::string root = w.home.Folder("tree");
        w.home.Folder("tree/d1");
        w.home.File("tree/f0.txt", 0);
        w.home.File("tree/stay.txt", 8);
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QVERIFY(!Undo(form)->isEnabled());

        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QVERIFY(!test::Exists(root + "/d1") && !test::Exists(root + "/f0.txt"));
        QVERIFY(Undo(form)->isEnabled());
        QVERIFY(test::Exists(JournalPath()));

        // Disabled while a run is active, enabled again after it.
        form.SetRunActive(true);
        QVERIFY(!Undo(form)->isEnabled());
        form.SetRunActive(false);
        QVERIFY(Undo(form)->isEnabled());

        Undo(form)->trigger();
        QVERIFY(test::Exists(root + "/d1"));
        QVERIFY(test::Exists(root + "/f0.txt"));
        QVERIFY(!test::Exists(test::TrashFilesDir() + "/d1"));
        QVERIFY(!Undo(form)->isEnabled());
        QCOMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 0);
    }

    // ﾌｧｲﾙ削除 can be undone too; an item whose place was taken stays in the trash, is listed
    // in one box, and stays to be put back later.
    void TakenPlaceIsReportedAndKept() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string dir = w.home.Folder("one") + "/";
        w.home.File("one/single.log", 0);
        form.Rows().Append({DeleteCandidate{true, "single.log", dir, DeleteReason::ZeroSizeFile}});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SelectRowNamed(form, QStringLiteral("single.log"));
        form.findChild<QAction*>(QStringLiteral("DelThisFile"))->trigger();
        QVERIFY(!test::Exists(dir + "single.log"));
        QVERIFY(Undo(form)->isEnabled());

        test::WriteFile(dir + "single.log", "newcomer");
        Undo(form)->trigger();
        QTRY_COMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kUndoFailedBoxName).first();
        QCOMPARE(box->text(), QStringLiteral("1 件を元に戻せませんでした。"));
        QVERIFY(box->detailedText().contains(QString::fromStdString(dir + "single.log")));
        QCOMPARE(test::ReadFile(dir + "single.log"), std::string("newcomer"));
        QVERIFY(Undo(form)->isEnabled());

        test::CloseMessageBoxes();
        std::remove((dir + "single.log").c_str());
        Undo(form)->trigger();
        QVERIFY(test::Exists(dir + "single.log"));
        QCOMPARE(test::ReadFile(dir + "single.log"), std::string());
        QVERIFY(!Undo(form)->isEnabled());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::UndoTest)
#include "undo_test.moc"
