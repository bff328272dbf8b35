// Searches and deletions run from the window: the rows they leave, the end box, Stop and
// closing while they run.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <mutex>
#include <thread>

#include "engine/progress.h"
#include "storage/settings.h"
#include "tests/ui/ui_test_support.h"
#include "ui/del_list_view.h"
#include "ui/status_bar.h"
#include "ui/text_strip.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.c_str());
}

// A row as the list shows it: name | folder | reason | tick.
QStringList Shown(TMainForm& form) {
    auto* list = form.findChild<DelListView*>("DelList");
    QAbstractItemModel* model = list->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        rows << model->index(r, 0).data().toString() + "|" + model->index(r, 1).data().toString() +
                    "|" + model->index(r, 2).data().toString() + "|" +
                    (model->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "1"
                                                                                        : "0");
    }
    return rows;
}

bool Enabled(TMainForm& form, const char* name) {
    if (auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name))) {
        return button->isEnabled();
    }
    return form.findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
}

// The enabled state of Search, Delete, MenuSearch, MenuDelete, Stop, MenuAbort, Finish and
// MenuExit.
QString Commands(TMainForm& form) {
    QString state;
    for (const char* name : {"Search", "Delete", "MenuSearch", "MenuDelete", "Stop", "MenuAbort",
                             "Finish", "MenuExit"}) {
        state += Enabled(form, name) ? QLatin1Char('1') : QLatin1Char('0');
    }
    return state;
}
const QString kIdle = QStringLiteral("11110111");
const QString kRunning = QStringLiteral("00001111");

// The real file system, each folder opened a few milliseconds late, so a search over a real
// tree lasts long enough to be watched.
class LateLister final : public DirectoryLister {
  public:
    OpenedFolder Open(const std::string& path, LinkAtPath link) const override {
        {
            // A disk that serves one request at a time: a walk on several threads takes
            // as long as one does.
            const std::lock_guard lock(disk_);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return real_.Open(path, link);
    }

  private:
    RealDirectoryLister real_;
    mutable std::mutex disk_;
};

// What the strip above the list and panel 1 show, sampled while a run goes on (from its
// first refresh interval on) and once it has ended.
struct StripSamples {
    QStringList strip;
    QStringList panel;
};
StripSamples SampleWhileRunning(TMainForm& form) {
    auto* strip = form.findChild<TextStrip*>("SelectDirShow");
    QElapsedTimer since;
    since.start();
    StripSamples samples;
    while (form.WorkerRunning()) {
        QTest::qWait(15);
        // The run's last step enables the commands again, a moment before its worker ends:
        // from then on the strip shows the end of the run, not the run.
        if (since.elapsed() > 2 * TextStrip::kRefreshIntervalMs && Commands(form) == kRunning) {
            samples.strip << strip->Text();
            samples.panel << form.StatusBarWidget()->Message();
        }
    }
    return samples;
}

bool SortedByFolder(const ResultList& rows) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (DelListCompare(rows[i - 1], rows[i], ListColumn::Folder, SortOrder::Ascending) > 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

class RunsTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() {
        test::CloseMessageBoxes();
        ProgressTotal = 0;
        ProgressCurrent = 0;
    }

    void SearchListsTheTreeSortedByFolder() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.Folder("tree/a");
        w.home.File("tree/b/x.txt", 10);
        w.home.File("tree/c/y.txt", 5);
        w.home.File("tree/c/z.txt", 5);
        w.home.File("tree/e.log", 0);
        w.home.File("tree/keep.txt", 3);
        w.home.File("tree/.hidden/none.log", 0);
        form.SetSearchRoot(root);
        form.Rules().nodel = {"/E.LOG"};
        form.Rows().Append({DeleteCandidate{true, "old", "/x/", DeleteReason::LoneFile}});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.SearchClick();
        QCOMPARE(form.Rows().size(), 0u);  // emptied at once, before the run starts
        QVERIFY(test::WaitUntilIdle(form));

        const QString r = Text(root);
        QCOMPARE(Shown(form), (QStringList{
                                  "e.log|" + r + "/|サイズが０バイト|0",
                                  "|" + r + "/a/|空のディレクトリ|1",
                                  "x.txt|" + r + "/b/|単独のファイル|1",
                                  "|" + r + "/b/|空のディレクトリ|1",
                              }));
        QCOMPARE(form.findChild<TextStrip*>("SelectDirShow")->Text(),
                 QStringLiteral("検索結果 4 件"));
        QCOMPARE(Commands(form), kIdle);
        QCOMPARE(ProgressCurrent, 0);
        QCOMPARE(ProgressTotal, 8);  // the root's entries, . and .. included

        // The end box: its own text, OK only, no icon, and the window stays usable.
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kSearchEndBoxName).first();
        QCOMPARE(box->text(), QStringLiteral("検索終了"));
        QCOMPARE(box->windowTitle(), QStringLiteral("KELVANE"));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(form.isEnabled());
    }

    // The strip names the folder being walked all through a search, and a deletion shows the
    // row count there and each target in panel 1 all through its run, then what went.
    void TheStripsFollowASearchAndADeletion() {
        LateLister late;
        WindowUnderTest w(&late);
        FreedesktopTrash real;
        w.trash.inner = &real;
        w.trash.delay = std::chrono::milliseconds(4);
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        for (int i = 0; i < 150; ++i) {
            w.home.File("tree/d" + std::to_string(100 + i) + "/e.log", 0);
        }
        form.SetSearchRoot(root);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.SearchClick();
        const StripSamples search = SampleWhileRunning(form);
        QVERIFY(search.strip.size() >= 5);
        for (const QString& text : search.strip) {
            QVERIFY2(text.startsWith(Text(root + "/d")), qPrintable(text));
        }
        const std::size_t found = form.Rows().size();
        QVERIFY(found >= 150u);
        auto* strip = form.findChild<TextStrip*>("SelectDirShow");
        QCOMPARE(strip->Text(), QStringLiteral("検索結果 %1 件").arg(found));
        test::CloseMessageBoxes();

        form.DeleteClick();
        const StripSamples deletion = SampleWhileRunning(form);
        QVERIFY(deletion.strip.size() >= 5);
        const QRegularExpression count(QStringLiteral("^検索結果 \\d+ 件$"));
        for (const QString& text : deletion.strip) {
            QVERIFY2(count.match(text).hasMatch(), qPrintable(text));
        }
        QVERIFY(deletion.strip.first() != deletion.strip.last());  // it counts down
        // Panel 1 stays blank while the trash prepares its first batch (its info files made
        // and flushed before the first move, which may take a while on a busy disk); from the
        // first move on it names the target being moved.
        qsizetype named = 0;
        for (const QString& text : deletion.panel) {
            if (text.isEmpty() && named == 0) {
                continue;
            }
            QVERIFY2(text.startsWith(Text(root + "/d")), qPrintable(text));
            ++named;
        }
        QVERIFY(named > 0);
        QCOMPARE(strip->Text(), QStringLiteral("検索結果 0 件"));
        // Once the run is over, panel 1 says what went, and no target's name waiting to be
        // shown replaces that.
        const QString moved = QStringLiteral("150 件をごみ箱に移動しました（合計 0 バイト）");
        QCOMPARE(form.StatusBarWidget()->Message(), moved);
        QTest::qWait(2 * TextStrip::kRefreshIntervalMs);
        QCOMPARE(form.StatusBarWidget()->Message(), moved);
    }

    void SearchWhileTheEndBoxIsOpenRunsAgain() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        w.home.File("tree/e.log", 0);
        form.SetSearchRoot(w.home.path() + "/tree");
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 1);
        form.findChild<QAction*>("MenuSearch")->trigger();
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(form.Rows().size(), 1u);
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 2);
    }

    void StopDuringASearchKeepsTheRowsFound() {
        auto fs = test::SlowTree("/W", 400, 3, std::chrono::microseconds(2000));
        WindowUnderTest w(fs.get());
        TMainForm& form = *w.form;
        form.SetSearchRoot("/W");
        form.show();
        form.SearchClick();
        QTRY_VERIFY(form.Rows().size() > 0);
        QCOMPARE(Commands(form), kRunning);
        QVERIFY(form.WorkerRunning());

        QTest::mouseClick(form.findChild<QPushButton*>("Stop"), Qt::LeftButton);
        QVERIFY(!form.WorkerRunning());  // Stop waited for the run, its last step included
        QCOMPARE(Commands(form), kIdle);
        const std::size_t kept = form.Rows().size();
        QVERIFY(kept > 0);
        QVERIFY(kept < 400u * 2);
        QVERIFY(SortedByFolder(form.Rows()));
        QCOMPARE(form.findChild<TextStrip*>("SelectDirShow")->Text(),
                 QStringLiteral("検索結果 %1 件").arg(kept));
        QCOMPARE(ProgressCurrent, 0);
        QTest::qWait(100);
        QCOMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 0);  // a stopped search ends quietly
        QCOMPARE(form.Rows().size(), kept);
    }

    void CloseDuringASearchStopsItThenSaves() {
        auto fs = test::SlowTree("/W", 400, 3, std::chrono::microseconds(2000));
        WindowUnderTest w(fs.get());
        TMainForm& form = *w.form;
        form.SetSearchRoot("/W");
        form.Rules().xdel = {".BAK", ".BAK"};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SearchClick();
        QTRY_VERIFY(form.Rows().size() > 0);

        QVERIFY(form.close());
        QVERIFY(!form.isVisible());
        QVERIFY(!form.WorkerRunning());
        const Settings saved = LoadSettings(form.IniFilePath(), "unused", "unused");
        QCOMPARE(Text(saved.searchRoot), QStringLiteral("/W"));
        QCOMPARE(Text(test::ReadFile(form.RuleFilePath())), QStringLiteral("<XDEL> .BAK\n"));
        QTest::qWait(100);
        QCOMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 0);
    }

    void CloseWhileTheEndBoxIsOpenClosesAtOnce() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        w.home.File("tree/e.log", 0);
        form.SetSearchRoot(w.home.path() + "/tree");
        form.show();
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 1);
        QVERIFY(form.close());
        QVERIFY(test::Exists(form.IniFilePath()));
        QVERIFY(test::Exists(form.RuleFilePath()));
    }

    // Destroying the window while a search runs waits for it: no step reaches a window that
    // has gone.
    void DestroyDuringASearchWaitsForIt() {
        auto fs = test::SlowTree("/W", 400, 3, std::chrono::microseconds(2000));
        auto w = std::make_unique<WindowUnderTest>(fs.get());
        w->form->SetSearchRoot("/W");
        w->form->SearchClick();
        QTRY_VERIFY(w->form->Rows().size() > 0);
        w.reset();
        QTest::qWait(50);  // queued hand-overs of the gone run must find nothing to do
        QCOMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 0);
    }

    void DeleteMovesTheTickedRowsToTheTrash() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.Folder("tree/d1");
        w.home.File("tree/f0.txt", 0);
        w.home.File("tree/k.log", 0);
        w.home.File("tree/sub/only.txt", 4);
        w.home.File("tree/stay.txt", 8);
        w.home.File("tree/stay2.txt", 8);
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QCOMPARE(form.Rows().size(), 5u);  // d1, f0.txt, k.log, sub/only.txt, sub

        // Untick k.log through the list, as a click on its check box does.
        auto* list = form.findChild<DelListView*>("DelList");
        bool unticked = false;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->index(r, 0).data().toString() == QStringLiteral("k.log")) {
                unticked = list->model()->setData(list->model()->index(r, 0), Qt::Unchecked,
                                                  Qt::CheckStateRole);
            }
        }
        QVERIFY(unticked);
        form.DelListColumnClick(ListColumn::Name);  // a user's sort, to be kept after the run

        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));

        QCOMPARE(Shown(form), (QStringList{"k.log|" + Text(root) + "/|サイズが０バイト|0"}));
        QCOMPARE(form.findChild<TextStrip*>("SelectDirShow")->Text(),
                 QStringLiteral("検索結果 1 件"));
        QCOMPARE(Commands(form), kIdle);
        QCOMPARE(form.Rows().SortColumn(), ListColumn::Name);
        QVERIFY(test::Exists(root + "/k.log"));
        QVERIFY(test::Exists(root + "/stay.txt"));
        for (const char* gone : {"d1", "f0.txt", "sub"}) {
            QVERIFY2(!test::Exists(root + "/" + gone), gone);
            QVERIFY2(test::Exists(test::TrashFilesDir() + "/" + gone), gone);
        }
        QCOMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 0);
    }

    // An entry changed since the search stays, named in the end box with what changed; its
    // row stays unticked. ﾌｧｲﾙ削除 checks its row the same way.
    void ChangedEntriesStayListedUnticked() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.Folder("tree/d1");
        w.home.File("tree/f0.txt", 0);
        w.home.File("tree/g0.txt", 0);
        w.home.File("tree/stay.txt", 8);
        w.home.File("tree/stay2.txt", 8);
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QCOMPARE(form.Rows().size(), 3u);  // d1, f0.txt, g0.txt
        test::WriteFile(root + "/f0.txt", "grown");
        test::WriteFile(root + "/d1/new", "");

        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QVERIFY(!test::Exists(root + "/g0.txt"));
        QCOMPARE(test::ReadFile(root + "/f0.txt"), std::string("grown"));
        QVERIFY(test::Exists(root + "/d1/new"));
        QCOMPARE(form.Rows().size(), 2u);
        for (std::size_t i = 0; i < form.Rows().size(); ++i) {
            QVERIFY(!form.Rows()[i].Checked());
        }
        // The status bar's last word on the run, beside the box.
        QCOMPARE(form.StatusBarWidget()->Message(),
                 QStringLiteral("1 件をごみ箱に移動しました（合計 0 バイト）、2 件は残りました"));
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        const QString details = test::MessageBoxes(kTrashFailedBoxName).first()->detailedText();
        QVERIFY(details.contains(Text(root + "/f0.txt") + QStringLiteral(": 空ではありません")));
        QVERIFY(details.contains(Text(root + "/d1") + QStringLiteral(": 新しい項目があります")));
        test::CloseMessageBoxes();

        // ﾌｧｲﾙ削除 on the grown file: refused, the row stays.
        auto* list = form.findChild<DelListView*>("DelList");
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->index(r, 0).data().toString() == QStringLiteral("f0.txt")) {
                list->setCurrentIndex(list->model()->index(r, 0));
            }
        }
        form.findChild<QAction*>(QStringLiteral("DelThisFile"))->trigger();
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        QVERIFY(test::MessageBoxes(kTrashFailedBoxName)
                    .first()
                    ->text()
                    .contains(QStringLiteral("空ではありません")));
        QCOMPARE(form.Rows().size(), 2u);
        QCOMPARE(test::ReadFile(root + "/f0.txt"), std::string("grown"));
    }

    void TrashFailuresAreReportedOnceAtTheEnd() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        const std::string folder = root + "/";
        test::ListAsSearched(form, root,
                             {
                                 DeleteCandidate{true, "a.log", folder, DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{true, "b.log", folder, DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{true, "c.log", folder, DeleteReason::ZeroSizeFile},
                             });
        w.trash.refused = {folder + "a.log", folder + "c.log"};
        form.show();
        form.DeleteClick();
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(w.trash.CallCount(), 3u);
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kTrashFailedBoxName).first();
        QCOMPARE(box->text(), QStringLiteral("2 件をごみ箱に移せませんでした。"));
        QVERIFY(box->detailedText().contains(Text(folder + "a.log")));
        QVERIFY(box->detailedText().contains(Text(folder + "c.log")));
        QVERIFY(!box->detailedText().contains(Text(folder + "b.log")));
    }

    // A run that fails wholesale (no trash on that file system) lists the first thousand.
    void AWholesaleFailureListsTheFirstThousand() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        const std::string folder = root + "/";
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < 1005; ++i) {
            rows.push_back(DeleteCandidate{true, std::to_string(10000 + i), folder,
                                           DeleteReason::ZeroSizeFile});
            w.trash.refused.insert(folder + std::to_string(10000 + i));
        }
        test::ListAsSearched(form, root, rows);
        form.show();
        form.DeleteClick();
        QVERIFY(test::WaitUntilIdle(form));
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kTrashFailedBoxName).first();
        QCOMPARE(box->text(), QStringLiteral("1005 件をごみ箱に移せませんでした。"));
        const QStringList lines = box->detailedText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 1001);
        QCOMPARE(lines.first(), Text(folder + "10000: refused by the test"));
        QCOMPARE(lines.last(), QStringLiteral("ほか 5 件"));
    }

    void StopDuringADeletionLeavesTheRestListed() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < 100; ++i) {
            rows.push_back(DeleteCandidate{true, std::to_string(1000 + i), root + "/",
                                           DeleteReason::ZeroSizeFile});
        }
        test::ListAsSearched(form, root, rows);
        w.trash.delay = std::chrono::milliseconds(20);
        form.show();
        form.findChild<QAction*>("MenuDelete")->trigger();
        QTRY_VERIFY(w.trash.CallCount() >= 1);
        QCOMPARE(Commands(form), kRunning);

        form.findChild<QAction*>("MenuAbort")->trigger();
        QVERIFY(!form.WorkerRunning());
        QCOMPARE(Commands(form), kIdle);
        const std::size_t sent = w.trash.CallCount();
        QVERIFY(sent < 100u);
        QVERIFY(form.Rows().size() >= 100u - sent);
        QVERIFY(form.Rows().size() > 0u);
        QCOMPARE(ProgressCurrent, 0);
        QTest::qWait(50);
        QCOMPARE(w.trash.CallCount(), sent);  // nothing more is sent after the stop
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::RunsTest)
#include "runs_test.moc"
