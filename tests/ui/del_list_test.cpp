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
#include <QTreeView>

#include "tests/ui/ui_test_support.h"
#include "ui/file_info.h"
#include "ui/status_panel.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

QString Text(const std::string& bytes) {
    return QString::fromUtf8(bytes.c_str());
}

QTreeView* List(TMainForm& form) {
    return form.findChild<QTreeView*>("DelList");
}

QStringList Column(TMainForm& form, int column) {
    QAbstractItemModel* model = List(form)->model();
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r) {
        texts << model->index(r, column).data().toString();
    }
    return texts;
}

void ClickHeader(TMainForm& form, int section) {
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

}  // namespace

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
        ClickHeader(form, NameColumn);
        QCOMPARE(Column(form, 0), ascending);
        ClickHeader(form, NameColumn);
        QCOMPARE(Column(form, 0), descending);
        ClickHeader(form, NameColumn);
        QCOMPARE(Column(form, 0), ascending);
        QCOMPARE(form.Rows().SortColumn(), NameColumn);
        QCOMPARE(form.Rows().SortDirection(), 1);

        ClickHeader(form, ReasonColumn);
        QCOMPARE(Column(form, 2), (QStringList{"サイズが０バイト", "強制削除対象",
                                               "空のディレクトリ", "単独のファイル"}));
        ClickHeader(form, FolderColumn);
        QCOMPARE(Column(form, 1), (QStringList{"/r/1/", "/r/2/", "/r/3/", "/r/4/"}));
        ClickHeader(form, FolderColumn);
        QCOMPARE(Column(form, 1), (QStringList{"/r/4/", "/r/3/", "/r/2/", "/r/1/"}));

        // Ticking does not move a row until the next sort.
        QAbstractItemModel* model = List(form)->model();
        model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        QCOMPARE(Column(form, 1), (QStringList{"/r/4/", "/r/3/", "/r/2/", "/r/1/"}));
    }

    void DeleteSortsByFolderOnceAndKeepsTheUsersOrderForLater() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        form.Rows().Append({
            DeleteCandidate{false, "c", "/r/2/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{false, "b", "/r/3/", DeleteReason::ZeroSizeFile},
            DeleteCandidate{false, "a", "/r/1/", DeleteReason::ZeroSizeFile},
        });
        form.DelListColumnClick(NameColumn);
        form.DelListColumnClick(NameColumn);  // name, descending
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
        form.DeleteClick();  // nothing ticked: nothing is sent
        // Sorted by folder before the run reads the rows (its steps have not run yet).
        QCOMPARE(Column(form, 1), (QStringList{"/r/1/", "/r/2/", "/r/3/"}));
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(w.trash.CallCount(), 0u);
        // The run's end sorted again under the user's order.
        QCOMPARE(Column(form, 0), (QStringList{"c", "b", "a"}));
        form.DelListColumnClick(NameColumn);  // the remembered state: now ascending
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
        form.Rows().Append({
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
