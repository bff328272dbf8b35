// The result list in the window: sorting by header clicks, the pointer's path display, the
// popup menu and its commands on the selected row.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>

#include "tests/ui/ui_test_support.h"
#include "ui/del_list_view.h"
#include "ui/file_info_dialog.h"
#include "ui/status_bar.h"
#include "ui/text_strip.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.c_str());
}

DelListView* List(TMainForm& form) {
    return form.findChild<DelListView*>("DelList");
}

QStringList Column(TMainForm& form, int column) {
    QAbstractItemModel* model = List(form)->model();
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r) {
        texts << model->index(r, column).data().toString();
    }
    return texts;
}

void ClickHeader(TMainForm& form, ListColumn column) {
    const int section = ColumnPlace(column);
    QHeaderView* header = List(form)->header();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void PointerAt(TMainForm& form, int y) {
    QWidget* viewport = List(form)->viewport();
    const QPoint at(40, y);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// The context-menu request a right-click makes.
void RightClick(QWidget* viewport, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
}

int RowCentre(TMainForm& form, int row) {
    return List(form)->visualRect(List(form)->model()->index(row, 0)).center().y();
}

void Select(TMainForm& form, int row) {
    List(form)->setCurrentIndex(List(form)->model()->index(row, 1));
}

void Trigger(TMainForm& form, const char* action) {
    form.findChild<QAction*>(QString::fromLatin1(action))->trigger();
}

// `count` files below `root`, one a folder, in a shuffled order (the same each time); about one
// in `unticked` is not ticked, or all but about one in -`unticked` when it is negative.
std::vector<DeleteCandidate> ManyRows(const std::string& root, std::size_t count,
                                      int unticked = 7) {
    std::vector<DeleteCandidate> rows;
    rows.reserve(count);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::string number = std::to_string(state % 1000000);
        const bool odd = state % static_cast<std::uint32_t>(std::abs(unticked)) == 0;
        // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on chains of '+'.
        std::string name = "f";
        name += std::to_string(state % 97);
        std::string folder = root;
        folder += '/';
        folder += number;
        folder += '-';
        folder += std::to_string(i);
        folder += '/';
        rows.push_back(DeleteCandidate{unticked > 0 ? !odd : odd, std::move(name),
                                       std::move(folder),
                                       static_cast<DeleteReason>(2 + state % 3)});
    }
    return rows;
}

// Lists `rows` as a search of `root` lists them, but makes and records the entries of the
// ticked rows only: a deletion re-checks those, and the tens of thousands of unticked rows
// never reach the trash (making an entry for each would take minutes on a busy disk).
void ListTickedAsSearched(TMainForm& form, const std::string& root,
                          const std::vector<DeleteCandidate>& rows) {
    std::vector<DeleteCandidate> ticked;
    for (const DeleteCandidate& row : rows) {
        if (row.Checked()) {
            ticked.push_back(row);
        }
    }
    ticked = test::MakeAndRecord(ticked);
    std::vector<DeleteCandidate> listed;
    listed.reserve(rows.size());
    std::size_t next = 0;
    for (const DeleteCandidate& row : rows) {
        listed.push_back(row.Checked() ? ticked[next++] : row);
    }
    form.Rows().SetSearchRoot(test::RootNow(root));
    form.Rows().Append(std::move(listed));
}

}  // namespace

// Runs `act` once, when a message box named `name` is first shown (inside the code that shows
// it).
class OnBoxShown final : public QObject {
  public:
    OnBoxShown(QString name, std::function<void()> act)
        : name_(std::move(name)), act_(std::move(act)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (act_ && event->type() == QEvent::Show && watched->objectName() == name_ &&
            qobject_cast<QMessageBox*>(watched) != nullptr) {
            std::exchange(act_, nullptr)();
        }
        return false;
    }

  private:
    QString name_;
    std::function<void()> act_;
};

class DelListTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    // First click on a column ascending, second descending, third ascending; another column
    // starts ascending.
    void HeaderClicksCycleTheSortOrder() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "b.txt", "/r/2/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "", "/r/1/", DeleteReason::EmptyDirectory},
            DeleteCandidate{true, "a.txt", "/r/3/", DeleteReason::LoneFile},
            DeleteCandidate{true, "C.txt", "/r/4/", DeleteReason::ForcedTarget},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const QStringList ascending{"C.txt", "a.txt", "b.txt", ""};
        const QStringList descending{"", "b.txt", "a.txt", "C.txt"};
        ClickHeader(form, ListColumn::Name);
        QCOMPARE(Column(form, 0), ascending);
        ClickHeader(form, ListColumn::Name);
        QCOMPARE(Column(form, 0), descending);
        ClickHeader(form, ListColumn::Name);
        QCOMPARE(Column(form, 0), ascending);
        QCOMPARE(form.Rows().SortColumn(), ListColumn::Name);
        QCOMPARE(form.Rows().SortDirection(), SortOrder::Ascending);

        ClickHeader(form, ListColumn::Reason);
        QCOMPARE(Column(form, 2), (QStringList{"サイズが０バイト", "強制削除対象",
                                               "空のディレクトリ", "単独のファイル"}));
        ClickHeader(form, ListColumn::Folder);
        QCOMPARE(Column(form, 1), (QStringList{"/r/1/", "/r/2/", "/r/3/", "/r/4/"}));
        ClickHeader(form, ListColumn::Folder);
        QCOMPARE(Column(form, 1), (QStringList{"/r/4/", "/r/3/", "/r/2/", "/r/1/"}));

        // Ticking does not move a row until the next sort.
        QAbstractItemModel* model = List(form)->model();
        model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        QCOMPARE(Column(form, 1), (QStringList{"/r/4/", "/r/3/", "/r/2/", "/r/1/"}));
    }

    // The same column again reverses the direction, from either; another column starts
    // ascending, also after a descending one.
    void ColumnClicksCycleFromAnyState() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "b", "/1/"},
            DeleteCandidate{true, "a", "/2/"},
            DeleteCandidate{true, "c", "/0/"},
        });
        form.DelListColumnClick(ListColumn::Name);
        QCOMPARE(Column(form, 0), (QStringList{"a", "b", "c"}));
        form.DelListColumnClick(ListColumn::Name);
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
        form.DelListColumnClick(ListColumn::Name);
        QCOMPARE(Column(form, 0), (QStringList{"a", "b", "c"}));
        form.DelListColumnClick(ListColumn::Name);    // descending
        form.DelListColumnClick(ListColumn::Folder);  // another column: always ascending
        QCOMPARE(form.Rows().SortDirection(), SortOrder::Ascending);
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
    }

    void DeleteSortsByFolderOnceAndKeepsTheUsersOrderForLater() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string r = w.home.Folder("r");
        test::ListAsSearched(form, r,
                             {
                                 DeleteCandidate{false, "c", r + "/2/", DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{false, "b", r + "/3/", DeleteReason::ZeroSizeFile},
                                 DeleteCandidate{false, "a", r + "/1/", DeleteReason::ZeroSizeFile},
                             });
        form.DelListColumnClick(ListColumn::Name);
        form.DelListColumnClick(ListColumn::Name);  // name, descending
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
        form.DeleteClick();  // nothing ticked: nothing is sent
        // Sorted by folder before the run reads the rows (its steps have not run yet).
        QCOMPARE(Column(form, 1), (QStringList{Text(r + "/1/"), Text(r + "/2/"), Text(r + "/3/")}));
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(w.trash.CallCount(), 0u);
        // The run's end sorted again under the user's order.
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
        form.DelListColumnClick(ListColumn::Name);  // the remembered state: now ascending
        QCOMPARE(Column(form, 0), (QStringList{"a", "b", "c"}));
    }

    // The popup menu is attached only while the pointer was last over a row.
    void PointerShowsTheRowPathAndAttachesTheMenu() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "x.txt", "/r/b/", DeleteReason::LoneFile},
            DeleteCandidate{true, "", "/r/a/", DeleteReason::EmptyDirectory},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* menu = form.findChild<QMenu*>("PMenu");
        QWidget* viewport = List(form)->viewport();

        PointerAt(form, RowCentre(form, 1));
        QCOMPARE(form.StatusBarWidget()->Message(), QStringLiteral("/r/a"));  // no trailing '/'
        QVERIFY(form.PopupMenuAttached());
        PointerAt(form, RowCentre(form, 0));
        QCOMPARE(form.StatusBarWidget()->Message(), QStringLiteral("/r/b/x.txt"));
        RightClick(viewport, QPoint(40, RowCentre(form, 0)));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QTRY_VERIFY(!menu->isVisible());

        PointerAt(form, viewport->height() - 3);  // below the last row
        QCOMPARE(form.StatusBarWidget()->Message(), QString());
        QVERIFY(!form.PopupMenuAttached());
        RightClick(viewport, QPoint(40, viewport->height() - 3));
        QTest::qWait(20);
        QVERIFY(!menu->isVisible());
    }

    // The header's sort indicator follows the order the rows are in, whoever sorted them.
    void HeaderShowsTheSortColumnAndDirection() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("r");
        test::ListAsSearched(
            form, root,
            {
                DeleteCandidate{true, "b", root + "/2/", DeleteReason::ZeroSizeFile},
                DeleteCandidate{true, "a", root + "/1/", DeleteReason::LoneFile},
            });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QHeaderView* header = List(form)->header();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(),
                 ColumnPlace(ListColumn::Folder));  // the starting order
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);

        struct Step {
            ListColumn click;
            ListColumn section;
            Qt::SortOrder order;
        };
        const Step steps[] = {
            {ListColumn::Name, ListColumn::Name, Qt::AscendingOrder},
            {ListColumn::Name, ListColumn::Name, Qt::DescendingOrder},
            {ListColumn::Reason, ListColumn::Reason, Qt::AscendingOrder},
            {ListColumn::Folder, ListColumn::Folder, Qt::AscendingOrder},
            {ListColumn::Folder, ListColumn::Folder, Qt::DescendingOrder},
        };
        for (const Step& step : steps) {
            ClickHeader(form, step.click);
            QCOMPARE(header->sortIndicatorSection(), ColumnPlace(step.section));
            QCOMPARE(header->sortIndicatorOrder(), step.order);
        }
        // A deletion sorts by folder for its run, then under the user's order at its end.
        ClickHeader(form, ListColumn::Name);
        form.DeleteClick();
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(header->sortIndicatorSection(), ColumnPlace(ListColumn::Name));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // Space ticks or unticks the current row whichever column holds the focus; the rows stay
    // where they are.
    void SpaceTogglesTheTickInAnyColumn() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{true, "a", "/r/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{false, "b", "/r/", DeleteReason::ZeroSizeFile},
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        DelListView* list = List(form);
        list->setFocus();
        for (ListColumn column : {ListColumn::Name, ListColumn::Folder, ListColumn::Reason}) {
            for (int row : {0, 1}) {
                list->setCurrentIndex(list->model()->index(row, ColumnPlace(column)));
                const bool before = form.Rows()[static_cast<std::size_t>(row)].Checked();
                QTest::keyClick(list, Qt::Key_Space);
                QCOMPARE(form.Rows()[static_cast<std::size_t>(row)].Checked(), !before);
                QCOMPARE(list->model()->index(row, 0).data(Qt::CheckStateRole).toInt(),
                         int(before ? Qt::Unchecked : Qt::Checked));
                QTest::keyClick(list, Qt::Key_Space);
                QCOMPARE(form.Rows()[static_cast<std::size_t>(row)].Checked(), before);
            }
        }
        QCOMPARE(Column(form, 0), (QStringList{"a", "b"}));
    }

    // Long paths keep their start and end: the cells and both strips elide in the middle, and
    // the whole text is the tooltip where it is cut.
    void LongPathsAreElidedInTheMiddle() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        std::string deep = "/home/user";
        for (int i = 0; i < 20; ++i) {
            deep += "/level-" + std::to_string(i);
        }
        const std::string folder = deep + "/";
        const std::string name = std::string(60, 'n') + ".txt";
        form.Rows().Append({
            DeleteCandidate{true, name, folder, DeleteReason::ZeroSizeFile},
            DeleteCandidate{true, "x", "/r/", DeleteReason::ZeroSizeFile},
        });
        form.SetSearchRoot(deep);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* list = qobject_cast<DelListView*>(List(form));
        QVERIFY(list != nullptr);
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        const auto cellCentre = [&](int row, ListColumn column) {
            return list->visualRect(list->model()->index(row, ColumnPlace(column))).center();
        };
        QCOMPARE(list->ToolTipAt(cellCentre(0, ListColumn::Folder)), Text(folder));
        QCOMPARE(list->ToolTipAt(cellCentre(0, ListColumn::Name)), Text(name));
        QCOMPARE(list->ToolTipAt(cellCentre(1, ListColumn::Folder)), QString());  // shown whole
        QCOMPARE(list->ToolTipAt(cellCentre(1, ListColumn::Name)), QString());

        const auto checkStrip = [](TextStrip* strip, const QString& whole) {
            const QString shown = strip->ShownText();
            QVERIFY(shown.contains(QChar(0x2026)));
            QVERIFY(whole.startsWith(shown.section(QChar(0x2026), 0, 0)));
            QVERIFY(whole.endsWith(shown.section(QChar(0x2026), 1)));
            QVERIFY(shown.section(QChar(0x2026), 1).size() > 5);  // the end is kept
            QVERIFY(strip->fontMetrics().horizontalAdvance(shown) <= strip->width());
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), strip->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(strip, &help);
            QTRY_COMPARE(QToolTip::text(), whole);
            QToolTip::hideText();
        };
        auto* strip = form.findChild<TextStrip*>("SelectDirShow");
        QCOMPARE(strip->Text(), Text(deep));
        checkStrip(strip, Text(deep));
        PointerAt(form, RowCentre(form, 0));  // panel 1 names the row under the pointer
        QCOMPARE(form.StatusBarWidget()->Message(), Text(folder + name));
        checkStrip(form.StatusBarWidget()->findChild<TextStrip*>(), Text(folder + name));
    }

    // A list of kBackgroundSortRows rows or more is sorted on a thread of its own: the click
    // returns at once, ticks wait, and the order put in is the one a sort in place gives. A
    // second click while it runs wins.
    void BigListsSortInTheBackgroundToTheSameOrder() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        std::vector<DeleteCandidate> rows =
            ManyRows("/nowhere", TMainForm::kBackgroundSortRows + 5000);
        ResultList reference;
        reference.Append(rows);
        form.Rows().Append(std::move(rows));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAbstractItemModel* model = List(form)->model();

        struct Click {
            std::vector<ListColumn> columns;  // clicked one after another, without waiting
            ListColumn column;
            SortOrder direction;
        };
        const Click clicks[] = {
            {{ListColumn::Name}, ListColumn::Name, SortOrder::Ascending},
            {{ListColumn::Name}, ListColumn::Name, SortOrder::Descending},
            {{ListColumn::Reason, ListColumn::Folder}, ListColumn::Folder, SortOrder::Ascending},
        };
        for (const Click& click : clicks) {
            for (ListColumn column : click.columns) {
                form.DelListColumnClick(column);
            }
            QVERIFY(form.WorkerRunning());
            QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable));
            QVERIFY(!model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
            QVERIFY(test::WaitUntilIdle(form));
            QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
            reference.SetSortState(click.column, click.direction);
            reference.Sort();
            QCOMPARE(form.Rows().SortColumn(), click.column);
            QCOMPARE(form.Rows().SortDirection(), click.direction);
            QVERIFY(form.Rows().Rows() == reference.Rows());
            QCOMPARE(List(form)->header()->sortIndicatorSection(), ColumnPlace(click.column));
        }
    }

    // A deletion sorts a big list by folder in the background first; closing meanwhile means
    // the deletion never starts, and without a close it starts once the order is in. Few rows
    // are ticked, so that only their entries need making (see ListTickedAsSearched).
    void ABigDeletionStartsOnceSortedAndNeverAfterAClose() {
        {
            WindowUnderTest w;
            const test::TempDir tree;
            ListTickedAsSearched(
                *w.form, tree.path(),
                ManyRows(tree.path(), TMainForm::kBackgroundSortRows + 5000, -500));
            w.form->DeleteClick();
            QVERIFY(w.form->WorkerRunning());
            QVERIFY(w.form->close());
            QTest::qWait(100);
            QVERIFY(!w.form->WorkerRunning());
            QCOMPARE(w.trash.CallCount(), 0u);
            QVERIFY(test::Exists(w.form->IniFilePath()));
        }
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const test::TempDir tree;
        ListTickedAsSearched(form, tree.path(),
                             ManyRows(tree.path(), TMainForm::kBackgroundSortRows + 5000, -500));
        form.DelListColumnClick(ListColumn::Name);
        QVERIFY(test::WaitUntilIdle(form));
        form.DeleteClick();
        form.DeleteClick();  // refused: the first is still starting
        QVERIFY(test::WaitUntilIdle(form, 60000));
        const std::vector<std::string> calls = w.trash.Calls();
        QVERIFY(!calls.empty());
        QVERIFY(std::is_sorted(calls.begin(), calls.end()));  // folder order: one folder each
        QCOMPARE(std::set<std::string>(calls.begin(), calls.end()).size(), calls.size());
        QCOMPARE(form.Rows().SortColumn(), ListColumn::Name);  // the user's order afterwards
    }

    // A Search pressed while a deletion waits for its list to be sorted is refused, also when
    // the worker of the search before it ends meanwhile: the deletion moves what was listed.
    void ASearchWaitsForADeletionThatIsStarting() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.File("tree/e.log", 0);
        w.home.Folder("tree/d");
        std::vector<DeleteCandidate> many;
        for (std::size_t i = 0; i < TMainForm::kBackgroundSortRows + 5000; ++i) {
            many.push_back(DeleteCandidate{false, "f" + std::to_string(i), root + "/many/",
                                           DeleteReason::ZeroSizeFile});
        }
        // In the search's last step (its end box), while its worker still runs: Delete, on a
        // list long enough to be sorted in the background first.
        OnBoxShown atEnd(kSearchEndBoxName, [&] {
            form.Rows().Append(std::move(many));
            form.DeleteClick();
        });
        qApp->installEventFilter(&atEnd);
        form.SetSearchRoot(root);
        form.SearchClick();
        QTRY_COMPARE(test::MessageBoxes(kSearchEndBoxName).size(), 1);
        qApp->removeEventFilter(&atEnd);
        QTest::qWait(20);  // the search's worker ends and is let go
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form, 60000));
        QCOMPARE(w.trash.Calls(), (std::vector<std::string>{root + "/d", root + "/e.log"}));
    }

    void PopupCommandsActOnTheSelectedRow() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        TFileInfoDialog info;
        form.SetDialogs(nullptr, &info, nullptr, nullptr);
        const std::string dir = w.home.Folder("files") + "/";
        w.home.File("files/open.me", 1);
        w.home.File("files/from-list", 0);
        w.home.File("files/to-trash", 0);
        w.home.File("files/refused", 0);
        w.home.Folder("files/emptydir");
        test::ListAsSearched(
            form, w.home.Folder("files"),
            {
                DeleteCandidate{true, "open.me", dir, DeleteReason::LoneFile},
                DeleteCandidate{true, "from-list", dir, DeleteReason::ZeroSizeFile},
                DeleteCandidate{true, "to-trash", dir, DeleteReason::ZeroSizeFile},
                DeleteCandidate{true, "refused", dir, DeleteReason::ZeroSizeFile},
                DeleteCandidate{true, "", dir + "emptydir/", DeleteReason::EmptyDirectory},
            });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Nothing selected: every command does nothing.
        for (const char* command : {"FOpen", "DelFromList", "DelThisFile", "FProperty"}) {
            Trigger(form, command);
        }
        QVERIFY(w.opener.opened.empty());
        QCOMPARE(form.Rows().size(), 5u);
        QCOMPARE(w.trash.CallCount(), 0u);

        Select(form, 0);
        Trigger(form, "FOpen");
        QTest::mouseDClick(List(form)->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(60, RowCentre(form, 4)));  // selects the directory row first
        QCOMPARE(w.opener.opened, (std::vector<std::string>{dir + "open.me", dir + "emptydir"}));

        bool shown = false;
        QString shownName;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            shown = QApplication::activeModalWidget() == &info;
            shownName = info.FileName()->text();
            info.reject();
        });
        Select(form, 0);
        Trigger(form, "FProperty");
        QVERIFY(shown);
        QCOMPARE(Text(info.InfoPath()), Text(dir + "open.me"));
        QCOMPARE(shownName, QStringLiteral("open.me"));

        Select(form, 1);
        Trigger(form, "DelFromList");
        QCOMPARE(Column(form, 0), (QStringList{"open.me", "to-trash", "refused", ""}));
        QVERIFY(test::Exists(dir + "from-list"));  // nothing on disk changes

        Select(form, 1);
        Trigger(form, "DelThisFile");
        QCOMPARE(Column(form, 0), (QStringList{"open.me", "refused", ""}));
        QVERIFY(!test::Exists(dir + "to-trash"));
        QVERIFY(test::Exists(test::TrashFilesDir() + "/to-trash"));

        // A refusal is shown, and the row of the entry that is still there stays.
        w.trash.refused = {dir + "refused"};
        Select(form, 1);
        Trigger(form, "DelThisFile");
        QCOMPARE(Column(form, 0), (QStringList{"open.me", "refused", ""}));
        QVERIFY(test::Exists(dir + "refused"));
        QTRY_COMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 1);
        QVERIFY(test::MessageBoxes(kTrashFailedBoxName)
                    .first()
                    ->text()
                    .contains(Text(dir + "refused")));

        // A directory row trashes the directory (its path without the trailing '/').
        test::CloseMessageBoxes();
        Select(form, 2);
        Trigger(form, "DelThisFile");
        QCOMPARE(w.trash.Calls().back(), dir + "emptydir");
        QVERIFY(test::Exists(test::TrashFilesDir() + "/emptydir"));
        QCOMPARE(Column(form, 0), (QStringList{"open.me", "refused"}));
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::DelListTest)
#include "del_list_test.moc"
