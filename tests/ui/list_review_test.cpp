// Reviewing a long result list in the window: the size and time columns, the widths, picking
// many rows, the filter and the commands on the rows picked.
#include <fcntl.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "ui/del_list_model.h"
#include "ui/del_list_view.h"
#include "ui/rule_page.h"
#include "ui/status_bar.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

DelListView* List(TMainForm& form) {
    return form.findChild<DelListView*>("DelList");
}

void ClickHeader(TMainForm& form, ListColumn column) {
    const int section = ColumnPlace(column);
    QHeaderView* header = List(form)->header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void SetTime(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QVERIFY(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// The rows' paths below `root`, in the list's order (a folder with its '/').
std::vector<std::string> Paths(TMainForm& form, const std::string& root) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < form.Rows().size(); ++i) {
        const DeleteCandidate& row = form.Rows()[i];
        paths.push_back((std::string(row.Folder()) + std::string(row.Name())).substr(root.size()));
    }
    return paths;
}

QString Cell(TMainForm& form, int row, ListColumn column) {
    return List(form)->model()->index(row, ColumnPlace(column)).data().toString();
}

// Searches `root` (as the user names it: no trailing '/') and waits for the end.
bool Search(TMainForm& form, std::string root) {
    if (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    form.SetSearchRoot(root);
    form.SearchClick();
    const bool idle = test::WaitUntilIdle(form);
    test::CloseMessageBoxes();  // 検索終了
    return idle;
}

}  // namespace

class ListReviewTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    void SizeTextsInTheUsualUnits() {
        const std::pair<std::uint64_t, const char*> cases[] = {
            {0, "0 バイト"},      {512, "512 バイト"},    {1023, "1023 バイト"},
            {1024, "1.0 KB"},     {1536, "1.5 KB"},       {1048575, "1.0 MB"},  // not "1024.0 KB"
            {2u << 20, "2.0 MB"}, {1288490189, "1.2 GB"}, {std::uint64_t{3} << 40, "3072.0 GB"},
        };
        for (const auto& [bytes, text] : cases) {
            QCOMPARE(DelListModel::SizeText(bytes), QString::fromUtf8(text));
        }
        QCOMPARE(DelListModel::TimeText(0), QString());
    }

    // Each row's size and time are the entry's own as stat gives them, a folder's size the
    // preview's figure for it; both columns sort by their numbers, either way.
    void SizesAndTimesOfARealTree() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree") + "/";
        w.home.File("tree/docs/report.pdf", 1536);
        w.home.File("tree/zero", 0);
        w.home.File("tree/keep1", 3);
        w.home.File("tree/keep2", 3);
        w.home.Folder("tree/old/x");
        SetTime(root + "docs/report.pdf", 900000000);
        SetTime(root + "docs", 1000000000);
        SetTime(root + "zero", 1500000000);
        SetTime(root + "old/x", 1200000000);
        SetTime(root + "old", 1300000000);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(Search(form, root));
        QCOMPARE(Paths(form, root),
                 (std::vector<std::string>{"docs/report.pdf", "docs/", "old/x/", "old/", "zero"}));

        QHeaderView* header = List(form)->header();
        QCOMPARE(header->model()->headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("サイズ"));
        QCOMPARE(header->model()->headerData(4, Qt::Horizontal).toString(),
                 QStringLiteral("更新日時"));
        for (int r = 0; r < 5; ++r) {
            const DeleteCandidate& row = form.Rows()[static_cast<std::size_t>(r)];
            struct stat st {};
            QVERIFY(lstat(CandidatePath(row).c_str(), &st) == 0);
            QCOMPARE(Cell(form, r, ListColumn::Modified),
                     QDateTime::fromSecsSinceEpoch(st.st_mtime).toString("yyyy/MM/dd HH:mm"));
            if (!row.IsDirectory()) {
                QCOMPARE(row.Bytes(), static_cast<std::uint64_t>(st.st_size));
            }
            QCOMPARE(Cell(form, r, ListColumn::Size), DelListModel::SizeText(row.Bytes()));
            QCOMPARE(List(form)
                         ->model()
                         ->index(r, ColumnPlace(ListColumn::Size))
                         .data(Qt::TextAlignmentRole)
                         .value<Qt::Alignment>(),
                     Qt::AlignRight | Qt::AlignVCenter);
        }
        QCOMPARE(Cell(form, 1, ListColumn::Size), QStringLiteral("1.5 KB"));  // docs/
        QCOMPARE(Cell(form, 4, ListColumn::Size), QStringLiteral("0 バイト"));

        // The folder's size is what the preview says would move with it.
        form.PreviewClick();
        QTRY_VERIFY(form.PreviewDialog() != nullptr && form.PreviewDialog()->Ready());
        bool found = false;
        for (const PreviewTarget& target : form.PreviewDialog()->Targets()) {
            if (target.path == root + "docs/") {
                found = true;
                QCOMPARE(target.bytes, form.Rows()[1].Bytes());
            }
        }
        QVERIFY(found);
        form.PreviewDialog()->reject();
        QTRY_VERIFY(form.PreviewDialog() == nullptr);

        // Sizes: ties go by the folder column's order.
        ClickHeader(form, ListColumn::Size);
        QCOMPARE(Paths(form, root),
                 (std::vector<std::string>{"old/x/", "old/", "zero", "docs/report.pdf", "docs/"}));
        QCOMPARE(header->sortIndicatorSection(), ColumnPlace(ListColumn::Size));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        ClickHeader(form, ListColumn::Size);
        QCOMPARE(Paths(form, root),
                 (std::vector<std::string>{"docs/", "docs/report.pdf", "zero", "old/", "old/x/"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        ClickHeader(form, ListColumn::Modified);
        QCOMPARE(Paths(form, root),
                 (std::vector<std::string>{"docs/report.pdf", "docs/", "old/x/", "old/", "zero"}));
        QCOMPARE(header->sortIndicatorSection(), ColumnPlace(ListColumn::Modified));
        ClickHeader(form, ListColumn::Modified);
        QCOMPARE(Paths(form, root),
                 (std::vector<std::string>{"zero", "old/", "old/x/", "docs/", "docs/report.pdf"}));
        ClickHeader(form, ListColumn::Modified);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(Paths(form, root).front(), "docs/report.pdf");
    }

    // The designed columns keep their widths; the folder takes what the window gives beyond
    // them, and every column can still be resized by hand.
    void FolderColumnTakesTheSpareWidth() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.resize(1250, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QHeaderView* header = List(form)->header();
        const auto width = [header](ListColumn column) {
            return header->sectionSize(ColumnPlace(column));
        };
        QCOMPARE(width(ListColumn::Name), 135);
        QCOMPARE(width(ListColumn::Reason), 135);
        QCOMPARE(width(ListColumn::Size), 90);
        QCOMPARE(width(ListColumn::Modified), 125);
        const int spare = List(form)->viewport()->width() - 135 - 135 - 90 - 125;
        QVERIFY(spare > 315);
        QCOMPARE(width(ListColumn::Folder), spare);

        header->resizeSection(ColumnPlace(ListColumn::Name), 200);  // by hand
        QCOMPARE(width(ListColumn::Name), 200);
        header->resizeSection(ColumnPlace(ListColumn::Folder), 400);
        QCOMPARE(width(ListColumn::Folder), 400);
        form.resize(700, 600);  // narrower: the folder keeps its designed width at least
        QTRY_COMPARE(width(ListColumn::Folder), 315);
        QCOMPARE(width(ListColumn::Name), 200);
    }

    // Click, Shift+click, Ctrl+click and Ctrl+A pick rows; Space ticks them all when any was
    // unticked, else unticks them all, and leaves the other rows as they were.
    void SpaceTicksEveryPickedRow() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const bool ticks[] = {true, false, true, true, true, false};
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < 6; ++i) {
            rows.push_back(DeleteCandidate{ticks[i], std::string(1, static_cast<char>('a' + i)),
                                           "/r/", DeleteReason::ZeroSizeFile});
        }
        form.Rows().Append(rows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DelListView* list = List(form);
        list->setFocus();
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect cell = list->visualRect(list->model()->index(row, 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
        };
        const auto checks = [&form] {
            QString marks;
            for (std::size_t i = 0; i < form.Rows().size(); ++i) {
                marks += form.Rows()[i].Checked() ? QLatin1Char('x') : QLatin1Char('.');
            }
            return marks;
        };
        click(1, Qt::NoModifier);
        click(3, Qt::ShiftModifier);
        click(5, Qt::ControlModifier);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 4);  // b, c, d, f
        QCOMPARE(checks(), QStringLiteral("x.xxx."));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(checks(), QStringLiteral("xxxxxx"));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(checks(), QStringLiteral("x...x."));
        QCOMPARE(list->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list->selectionModel()->selectedRows().size(), 6);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(checks(), QStringLiteral("xxxxxx"));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(checks(), QStringLiteral("......"));
    }

    // 理由で選択 selects the rows of one reason; チェックを外す and チェックを付ける act on the
    // selection. The menu's earlier items keep their places and captions.
    void SelectByReasonAndTickTheSelection() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "a", "/r/", DeleteReason::LoneFile},
            DeleteCandidate{true, "b", "/r/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "c", "/r/", DeleteReason::LoneFile},
            DeleteCandidate{true, "d", "/r/", DeleteReason::LoneFile},
            DeleteCandidate{false, "", "/r/e/", DeleteReason::EmptyDirectory},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* menu = form.findChild<QMenu*>("PMenu");
        QStringList captions;
        for (QAction* action : menu->actions()) {
            captions << action->text();
        }
        QCOMPARE(captions, (QStringList{"開く(&O)", "ﾘｽﾄから削除(&D)", "ﾌァｲﾙ削除", "",
                                        "ﾌﾟﾛﾊﾟﾃｨ(&R)", "", "チェックを付ける", "チェックを外す",
                                        "理由で選択", "", "パスをコピー", "フォルダを開く"}));
        auto* byReason = form.findChild<QMenu*>("SelectByReason");
        QStringList reasons;
        for (QAction* action : byReason->actions()) {
            reasons << action->text();
        }
        QCOMPARE(reasons, (QStringList{"空のディレクトリ", "サイズが０バイト", "単独のファイル",
                                       "強制削除対象"}));

        form.findChild<QAction*>("SelectReason3")->trigger();  // 単独のファイル
        QList<int> selected;
        for (const QModelIndex& index : List(form)->selectionModel()->selectedRows()) {
            selected << index.row();
        }
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, (QList<int>{0, 2, 3}));
        form.findChild<QAction*>("UncheckSelected")->trigger();
        QVERIFY(!form.Rows()[0].Checked() && form.Rows()[1].Checked());
        QVERIFY(!form.Rows()[2].Checked() && !form.Rows()[3].Checked());
        form.findChild<QAction*>("SelectReason1")->trigger();  // 空のディレクトリ
        form.findChild<QAction*>("CheckSelected")->trigger();
        QVERIFY(form.Rows()[4].Checked());
        QVERIFY(!form.Rows()[0].Checked());
    }

    // The filter shows the rows whose name or folder holds its text, whatever the case; the
    // status bar counts them and the ticked rows hidden; Esc shows every row again; rows taken
    // out of the list leave the filtered view too.
    void FilterShowsMatchingRowsAndCountsTheHiddenTicks() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "Report.PDF", "/home/u/docs/", DeleteReason::LoneFile},
            DeleteCandidate{false, "notes.txt", "/home/u/DOCS2/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "写真.jpg", "/写真/", DeleteReason::LoneFile},
            DeleteCandidate{true, "report", "/x/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "", "/home/u/old/", DeleteReason::EmptyDirectory},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QLineEdit* filter = form.FilterLine();
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(filter->hasFocus());
        const auto shown = [&form] {
            QStringList names;
            QAbstractItemModel* model = List(form)->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                names << model->index(r, 0).data().toString() +
                             model->index(r, 1).data().toString();
            }
            return names;
        };
        QTest::keyClicks(filter, "Docs");
        QTRY_COMPARE(shown(), (QStringList{"Report.PDF/home/u/docs/", "notes.txt/home/u/DOCS2/"}));
        QCOMPARE(form.StatusBarWidget()->ListText(),
                 QStringLiteral("5 件中 2 件を表示、非表示のチェック済み 3 件"));
        filter->setText("REPORT");
        QTRY_COMPARE(shown(), (QStringList{"Report.PDF/home/u/docs/", "report/x/"}));
        filter->setText("写真");
        QTRY_COMPARE(shown(), (QStringList{"写真.jpg/写真/"}));
        filter->setText("o");  // every row but 写真.jpg
        QTRY_COMPARE(shown().size(), 4);
        QCOMPARE(form.StatusBarWidget()->ListText(),
                 QStringLiteral("5 件中 4 件を表示、非表示のチェック済み 1 件"));
        // The count follows the ticks: with the hidden row unticked, no hidden tick is named.
        form.Rows().SetChecked(2, false);
        List(form)->model()->setData(List(form)->model()->index(0, 0), Qt::Unchecked,
                                     Qt::CheckStateRole);
        QCOMPARE(form.StatusBarWidget()->ListText(), QStringLiteral("5 件中 4 件を表示"));
        // A row taken out of the list leaves the filtered view.
        List(form)->setCurrentIndex(List(form)->model()->index(1, 1));  // notes.txt
        form.findChild<QAction*>("DelFromList")->trigger();
        QCOMPARE(shown(), (QStringList{"Report.PDF/home/u/docs/", "report/x/", "/home/u/old/"}));
        QCOMPARE(form.StatusBarWidget()->ListText(), QStringLiteral("4 件中 3 件を表示"));
        QTest::keyClick(filter, Qt::Key_Escape);
        QCOMPARE(filter->text(), QString());
        QCOMPARE(shown().size(), 4);
        QCOMPARE(form.StatusBarWidget()->ListText(), QString());
    }

    // Delete and the preview act on every ticked row, the hidden ones too.
    void DeleteMovesTickedRowsTheFilterHides() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("filtered");
        w.home.File("filtered/shown/a", 0);
        w.home.File("filtered/hidden/b", 0);
        w.home.File("filtered/hidden/c", 0);
        w.home.File("filtered/keep", 1);
        w.home.File("filtered/keep2", 1);
        QVERIFY(Search(form, root));
        QCOMPARE(form.Rows().size(), 5u);  // two folders and three files
        form.FilterLine()->setText("shown");
        form.FilterChanged();
        QCOMPARE(List(form)->model()->rowCount(), 2);
        QCOMPARE(form.StatusBarWidget()->ListText(),
                 QStringLiteral("5 件中 2 件を表示、非表示のチェック済み 3 件"));
        form.PreviewClick();
        QTRY_VERIFY(form.PreviewDialog() != nullptr && form.PreviewDialog()->Ready());
        QCOMPARE(form.PreviewDialog()->Targets().size(), 2u);  // hidden/ and shown/
        form.PreviewDialog()->reject();
        QTRY_VERIFY(form.PreviewDialog() == nullptr);
        form.DeleteClick();
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(w.trash.Calls(), (std::vector<std::string>{root + "/hidden", root + "/shown"}));
        QCOMPARE(form.Rows().size(), 0u);
        QCOMPARE(List(form)->model()->rowCount(), 0);
        QCOMPARE(form.StatusBarWidget()->ListText(), QStringLiteral("0 件中 0 件を表示"));
    }

    // Ctrl+C and パスをコピー copy the selected rows' paths, one a line; フォルダを開く opens
    // the row's folder where no file manager answers; 開く says so when no application takes
    // the file.
    void CopyPathsAndOpenTheFolder() {
        // No session bus: the file manager cannot be asked.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-test-bus");
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "報告書.txt", "/home/u/書類/", DeleteReason::LoneFile},
            DeleteCandidate{true, "b", "/home/u/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "", "/home/u/古い/", DeleteReason::EmptyDirectory},
            DeleteCandidate{true, "c d", "/home/u/", DeleteReason::ZeroSizeFile},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DelListView* list = List(form);
        list->setFocus();
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QRect cell = list->visualRect(list->model()->index(row, 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
        };
        click(0, Qt::NoModifier);
        click(2, Qt::ControlModifier);
        click(3, Qt::ControlModifier);
        const QString paths = QStringLiteral("/home/u/書類/報告書.txt\n/home/u/古い\n/home/u/c d");
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), paths);
        QGuiApplication::clipboard()->clear();
        form.findChild<QAction*>("CopyPaths")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), paths);

        form.findChild<QAction*>("OpenFolder")->trigger();  // the current row: c d
        click(2, Qt::NoModifier);
        form.findChild<QAction*>("OpenFolder")->trigger();  // a folder row: its parent
        QCOMPARE(w.opener.opened, (std::vector<std::string>{"/home/u", "/home/u"}));

        w.opener.launches = false;
        click(0, Qt::NoModifier);
        form.findChild<QAction*>("FOpen")->trigger();
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        QVERIFY(test::MessageBoxes(kErrorBoxName)
                    .first()
                    ->text()
                    .contains(QStringLiteral("/home/u/書類/報告書.txt")));
    }

    // A folder the program is started with becomes the search folder; one that cannot be
    // opened is named in a box, and the search folder stays.
    void StartsInTheFolderGiven() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string folder = w.home.Folder("写真 2024");
        form.SetSearchRoot("/kept");
        QVERIFY(form.StartIn(folder));
        QCOMPARE(form.SearchRoot(), folder);
        QVERIFY(!form.StartIn(folder + "/存在しない"));
        QCOMPARE(form.SearchRoot(), folder);
        QTRY_COMPARE(test::MessageBoxes(kErrorBoxName).size(), 1);
        const QString text = test::MessageBoxes(kErrorBoxName).first()->text();
        QVERIFY(text.contains(QString::fromStdString(folder + "/存在しない")));
        QVERIFY(text.contains(QStringLiteral("のままです")));
    }

    // The end box names a mount point as another file system, in a pane wide enough for a
    // path, whose lines wrap.
    void EndBoxNamesAMountPointInWords() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.show();
        form.FoldersUnreadable({{"/home/u/mnt/usb", OtherDeviceError}, {"/home/u/locked", EACCES}});
        form.SearchEnded();
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 1);
        QMessageBox* box = test::MessageBoxes(kSearchEndBoxName).first();
        const QString details = box->detailedText();
        QVERIFY(details.contains(QStringLiteral("/home/u/mnt/usb: 別のファイルシステム")));
        QVERIFY(details.contains(QStringLiteral("/home/u/locked: ") +
                                 QString::fromStdString(ErrorText(EACCES))));
        auto* pane = box->findChild<QTextEdit*>();
        QVERIFY(pane != nullptr);
        QVERIFY(pane->minimumWidth() >= 500);
        QCOMPARE(pane->lineWrapMode(), QTextEdit::WidgetWidth);
    }

    // Alt+S searches from the rule page too, and the key does not reach the rule line.
    void AltSSearchesFromAnyPage() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("alt-s");
        w.home.File("alt-s/empty", 0);
        form.SetSearchRoot(root);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tabs = form.findChild<QTabWidget*>("PageControl");
        tabs->setCurrentIndex(1);
        auto* rules = form.findChild<RulePage*>();
        rules->AddNo()->setFocus();
        QTRY_VERIFY(rules->AddNo()->hasFocus());
        QTest::keyClick(rules->AddNo(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(rules->AddNo()->text(), QString());
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(form.Rows().size(), 1u);
    }

    // While a deletion runs, its counts stand beside the bar; they go with the run.
    void DeletionCountsStandBesideTheBar() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        w.trash.delay = std::chrono::milliseconds(100);
        const std::string root = w.home.Folder("three");
        test::ListAsSearched(form, root,
                             {
                                 DeleteCandidate{true, "a", root + "/", DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{true, "b", root + "/", DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{true, "c", root + "/", DeleteReason::ZeroSizeFile},
                             });
        form.show();
        form.DeleteClick();
        QTRY_VERIFY(form.StatusBarWidget()->CountText().endsWith(QStringLiteral(" / 3")));
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(form.StatusBarWidget()->CountText(), QString());
        QCOMPARE(w.trash.CallCount(), 3u);
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::ListReviewTest)
#include "list_review_test.moc"
