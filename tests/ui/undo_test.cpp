// 元に戻す: the window puts back what its last deletion moved.
#include <QAction>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "storage/deletion_journal.h"
#include "tests/ui/ui_test_support.h"
#include "ui/del_list_view.h"
#include "ui/status_bar.h"
#include "ui/text_strip.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

QAction* Undo(TMainForm& form) {
    return form.findChild<QAction*>(QStringLiteral("MenuUndo"));
}

void SelectRowNamed(TMainForm& form, const QString& name) {
    auto* list = form.findChild<DelListView*>("DelList");
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        if (list->model()->index(r, 0).data().toString() == name) {
            list->setCurrentIndex(list->model()->index(r, 1));
        }
    }
}

// Each row the list shows: name, folder and tick.
QStringList Shown(TMainForm& form) {
    auto* list = form.findChild<DelListView*>("DelList");
    QStringList shown;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        const QModelIndex name = list->model()->index(r, 0);
        shown << name.data().toString() + QLatin1Char('|') +
                     list->model()->index(r, 1).data().toString() + QLatin1Char('|') +
                     (name.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QLatin1Char('1')
                                                                           : QLatin1Char('0'));
    }
    return shown;
}

QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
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
        QVERIFY(!test::Exists(RunningJournalPath(JournalPath())));  // it became the journal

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

    // A search's rows, deleted and put back: the rows of the items that came back return as
    // the search made them (their ticks, in the user's sort, and with what the search
    // recorded: they go again on the next deletion); those of the item still in the trash
    // return when it does. The status bar says what went and what came back.
    void UndoBringsBackTheRowsOfWhatCameBack() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.File("tree/d/z1", 0);
        w.home.File("tree/d/z2", 0);
        w.home.File("tree/f0.txt", 0);
        w.home.File("tree/g0.txt", 0);
        w.home.File("tree/h0.txt", 0);
        w.home.File("tree/old.bak", 1234);  // forced
        w.home.File("tree/stay.txt", 8);
        w.home.File("tree/stay2.txt", 8);
        form.Rules().xdel = {".BAK"};
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        form.DelListColumnClick(ListColumn::Name);  // the user's sort
        const QStringList searched = Shown(form);
        QCOMPARE(searched.size(), 7);  // d, d/z1, d/z2, f0.txt, g0.txt, h0.txt, old.bak
        test::WriteFile(root + "/g0.txt", "grown");  // stays: changed since the search

        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(Shown(form), (QStringList{"g0.txt|" + Text(root) + "/|0"}));
        QCOMPARE(
            form.StatusBarWidget()->Message(),
            QStringLiteral("4 件をごみ箱に移動しました（合計 1,234 バイト）、1 件は残りました"));
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        test::CloseMessageBoxes();

        test::WriteFile(root + "/h0.txt", "newcomer");  // h0.txt cannot go back
        Undo(form)->trigger();
        QTRY_COMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 1);
        test::CloseMessageBoxes();
        QVERIFY(test::Exists(root + "/d/z1") && test::Exists(root + "/f0.txt") &&
                test::Exists(root + "/old.bak"));
        QStringList expected = searched;
        expected.removeAll("h0.txt|" + Text(root) + "/|1");
        expected.replaceInStrings("g0.txt|" + Text(root) + "/|1", "g0.txt|" + Text(root) + "/|0");
        QCOMPARE(Shown(form), expected);
        QCOMPARE(form.findChild<TextStrip*>("SelectDirShow")->Text(),
                 QStringLiteral("検索結果 6 件"));
        QCOMPARE(form.StatusBarWidget()->Message(),
                 QStringLiteral("3 件を元に戻しました（1 件はごみ箱に残りました）"));

        // Its place free again, the item left in the trash comes back with its row.
        std::remove((root + "/h0.txt").c_str());
        Undo(form)->trigger();
        QCOMPARE(form.StatusBarWidget()->Message(), QStringLiteral("1 件を元に戻しました"));
        expected = searched;
        expected.replaceInStrings("g0.txt|" + Text(root) + "/|1", "g0.txt|" + Text(root) + "/|0");
        QCOMPARE(Shown(form), expected);

        // The rows put back still name the entries the search saw: they go again.
        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(form.StatusBarWidget()->Message(),
                 QStringLiteral("4 件をごみ箱に移動しました（合計 1,234 バイト）"));
        QCOMPARE(Shown(form), (QStringList{"g0.txt|" + Text(root) + "/|0"}));
        QCOMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 0);

        // A new search forgets the rows: the items come back, the list stays the search's.
        Undo(form)->trigger();
        QCOMPARE(Shown(form).size(), 7);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        const QStringList fresh = Shown(form);
        Undo(form)->trigger();
        QCOMPARE(Shown(form), fresh);
        QCOMPARE(form.StatusBarWidget()->Message(), QStringLiteral("4 件を元に戻しました"));
    }

    // Stop pressed at several points of a deletion: every row left names an entry that is
    // still there, and 元に戻す brings back exactly what moved, with its rows.
    void StopAnywhereThenUndo() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        w.trash.delay = std::chrono::milliseconds(2);
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        for (int f = 0; f < 4; ++f) {
            for (int i = 0; i < 15; ++i) {
                w.home.File("tree/d" + std::to_string(f) + "/e" + std::to_string(i), 0);
            }
            w.home.File("tree/d" + std::to_string(f) + "/keep", 3);
            w.home.File("tree/d" + std::to_string(f) + "/keep2", 3);
        }
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        form.DelListColumnClick(ListColumn::Name);
        const QStringList searched = Shown(form);
        QCOMPARE(searched.size(), 60);

        for (const int stopAfterMs : {1, 20, 45, 80}) {
            QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
            QTest::qWait(stopAfterMs);
            form.StopClick();
            QVERIFY(test::WaitUntilIdle(form));
            test::CloseMessageBoxes();
            std::size_t gone = 0;
            for (int f = 0; f < 4; ++f) {
                for (int i = 0; i < 15; ++i) {
                    const std::string path =
                        root + "/d" + std::to_string(f) + "/e" + std::to_string(i);
                    gone += test::Exists(path) ? 0 : 1;
                }
            }
            for (std::size_t i = 0; i < form.Rows().size(); ++i) {
                const std::string path = CandidatePath(form.Rows()[i]);
                QVERIFY2(test::Exists(path), path.c_str());
            }
            QCOMPARE(form.Rows().size() + gone, std::size_t{60});
            if (gone == 0) {
                continue;
            }
            Undo(form)->trigger();
            QCOMPARE(form.StatusBarWidget()->Message(),
                     QStringLiteral("%1 件を元に戻しました").arg(gone));
            QCOMPARE(Shown(form), searched);
        }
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
        test::ListAsSearched(
            form, w.home.Folder("one"),
            {DeleteCandidate{true, "single.log", dir, DeleteReason::ZeroSizeFile}});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        SelectRowNamed(form, QStringLiteral("single.log"));
        form.findChild<QAction*>(QStringLiteral("DelThisFile"))->trigger();
        QVERIFY(!test::Exists(dir + "single.log"));
        QVERIFY(Undo(form)->isEnabled());
        QCOMPARE(form.Rows().size(), 0u);

        test::WriteFile(dir + "single.log", "newcomer");
        Undo(form)->trigger();
        QTRY_COMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kUndoFailedBoxName).first();
        QCOMPARE(box->text(), QStringLiteral("1 件を元に戻せませんでした。"));
        QVERIFY(box->detailedText().contains(QString::fromStdString(dir + "single.log")));
        QCOMPARE(test::ReadFile(dir + "single.log"), std::string("newcomer"));
        QVERIFY(Undo(form)->isEnabled());
        QCOMPARE(form.Rows().size(), 0u);  // its row comes back with it

        test::CloseMessageBoxes();
        std::remove((dir + "single.log").c_str());
        Undo(form)->trigger();
        QVERIFY(test::Exists(dir + "single.log"));
        QCOMPARE(test::ReadFile(dir + "single.log"), std::string());
        QVERIFY(!Undo(form)->isEnabled());
        QCOMPARE(form.Rows().size(), 1u);
        QCOMPARE(form.Rows()[0],
                 (DeleteCandidate{true, "single.log", dir, DeleteReason::ZeroSizeFile}));
    }

    // The journal of the last deletion cannot be written (a folder holds its place): a box
    // says so, 元に戻す still puts the items back, and the journal the run wrote ahead stays
    // until the next deletion recovers it.
    void UnwritableJournalKeepsWhatTheRunWroteAhead() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.File("tree/f0.txt", 0);
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        std::filesystem::remove_all(JournalPath());
        std::filesystem::create_directories(JournalPath() + "/held");

        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QVERIFY(!test::Exists(root + "/f0.txt"));
        QTRY_COMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 1);
        QVERIFY(test::Exists(RunningJournalPath(JournalPath())));
        test::CloseMessageBoxes();

        std::filesystem::remove_all(JournalPath());
        QVERIFY(Undo(form)->isEnabled());
        Undo(form)->trigger();
        QVERIFY(test::Exists(root + "/f0.txt"));
        QVERIFY(!test::Exists(RunningJournalPath(JournalPath())));
        QCOMPARE(test::MessageBoxes(kUndoFailedBoxName).size(), 0);
    }

    // While another process holds the lock of deletions, Delete and 元に戻す refuse with a box
    // and move nothing; once it lets go, both act.
    void AnotherDeletionRunningRefuses() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.File("tree/f0.txt", 0);
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        const auto refusedBy = [&](QAction* command, QPushButton* button) {
            int error = 0;
            const OwnedFd other = LockDeletions(DeletionJournalPath(), error);
            QVERIFY(other.Valid());
            if (button != nullptr) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                command->trigger();
            }
            QVERIFY(test::WaitUntilIdle(form));
            QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
            QCOMPARE(test::MessageBoxes(kTrashFailedBoxName).first()->text(),
                     QStringLiteral("別の削除が実行中です"));
            test::CloseMessageBoxes();
        };
        auto* del = form.findChild<QPushButton*>("Delete");
        refusedBy(nullptr, del);
        QVERIFY(test::Exists(root + "/f0.txt"));
        QTest::mouseClick(del, Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QVERIFY(!test::Exists(root + "/f0.txt"));

        refusedBy(Undo(form), nullptr);
        QVERIFY(!test::Exists(root + "/f0.txt"));
        QVERIFY(Undo(form)->isEnabled());
        Undo(form)->trigger();
        QVERIFY(test::Exists(root + "/f0.txt"));
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::UndoTest)
#include "undo_test.moc"
