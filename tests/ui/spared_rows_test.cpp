// What stays: the ticked rows that Delete would leave as the ticks stand are drawn greyed in
// the result list, with the preview's own words for what spares them.
#include <QAction>
#include <QGuiApplication>
#include <QPalette>
#include <QTest>

#include <map>
#include <string>

#include "platform/trash.h"
#include "tests/ui/ui_test_support.h"
#include "ui/del_list_model.h"
#include "ui/del_list_view.h"
#include "ui/del_preview.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

DelListView* List(TMainForm& form) {
    return form.findChild<DelListView*>("DelList");
}

DelListModel& Model(TMainForm& form) {
    return *qobject_cast<DelListModel*>(List(form)->model());
}

// The view row of the row whose plan path is `path`; -1 when none.
int ViewRow(TMainForm& form, const std::string& path) {
    for (int r = 0; r < Model(form).rowCount(); ++r) {
        const DeleteCandidate* row = Model(form).RowAt(r);
        if (std::string(row->Folder()) + std::string(row->Name()) == path) {
            return r;
        }
    }
    return -1;
}

void SetTick(TMainForm& form, const std::string& path, bool checked) {
    const int r = ViewRow(form, path);
    QVERIFY2(r >= 0, path.c_str());
    QVERIFY(Model(form).setData(Model(form).index(r, 0), checked ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole));
}

// Every row drawn greyed, by its plan path, with its tooltip; every column of a greyed row is
// greyed and has the same tooltip, and no other row has either.
std::map<std::string, QString> Greyed(TMainForm& form) {
    std::map<std::string, QString> greyed;
    const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    DelListModel& model = Model(form);
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant colour = model.index(r, 0).data(Qt::ForegroundRole);
        const QString tip = model.index(r, 0).data(Qt::ToolTipRole).toString();
        for (int c = 1; c < model.columnCount(); ++c) {
            if (model.index(r, c).data(Qt::ForegroundRole) != colour ||
                model.index(r, c).data(Qt::ToolTipRole).toString() != tip) {
                greyed["column differs: " + std::to_string(r)] = tip;
            }
        }
        if (colour.isValid() || !tip.isEmpty()) {
            const DeleteCandidate* row = model.RowAt(r);
            const std::string path = std::string(row->Folder()) + std::string(row->Name());
            greyed[path] = colour.value<QColor>() == grey ? tip : QStringLiteral("not grey");
        }
    }
    return greyed;
}

// What the preview lists as ticked rows that stay, by path, in its words.
std::map<std::string, QString> SparedInPreview(TMainForm& form) {
    std::map<std::string, QString> spared;
    form.PreviewClick();
    if (!QTest::qWaitFor(
            [&] { return form.PreviewDialog() != nullptr && form.PreviewDialog()->Ready(); })) {
        return {{"no preview", {}}};
    }
    for (const PreviewSpared& s : form.PreviewDialog()->Spared()) {
        const int r = ViewRow(form, s.path);
        if (r >= 0 && Model(form).RowAt(r)->Checked()) {
            spared[s.path] = SparedReasonText(s.sparedBy);
        }
    }
    form.PreviewDialog()->reject();
    static_cast<void>(QTest::qWaitFor([&] { return form.PreviewDialog() == nullptr; }));
    return spared;
}

bool Search(TMainForm& form, const std::string& root) {
    form.SetSearchRoot(root);
    form.SearchClick();
    const bool idle = test::WaitUntilIdle(form);
    test::CloseMessageBoxes();  // 検索終了
    return idle && QTest::qWaitFor([&] { return !Model(form).MarksPending(); });
}

QString Tip(const std::string& sparedBy) {
    return QStringLiteral("残す: ") + QString::fromStdString(sparedBy);
}

using Marks = std::map<std::string, QString>;

}  // namespace

class SparedRowsTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    // Unticking a folder greys the ticked rows it spares, named as the preview names them;
    // ticking it again takes the marks away. Computed at once for a short list and on a
    // thread of its own for a long one (here: any list), with the same marks.
    void UntickedFolderGreysWhatItSpares_data() {
        QTest::addColumn<bool>("background");
        QTest::newRow("at once") << false;
        QTest::newRow("computed apart") << true;
    }
    void UntickedFolderGreysWhatItSpares() {
        QFETCH(bool, background);
        WindowUnderTest w;
        TMainForm& form = *w.form;
        if (background) {
            Model(form).SetBackgroundMarkRows(0);
        }
        const std::string root = w.home.Folder("tree") + "/";
        w.home.File("tree/a/e1", 0);
        w.home.File("tree/a/e2", 0);
        w.home.Folder("tree/a/sub");
        w.home.File("tree/ab", 0);  // a sibling whose name begins alike
        w.home.File("tree/z", 0);
        w.home.File("tree/keep", 5);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(Search(form, root.substr(0, root.size() - 1)));
        QCOMPARE(Greyed(form), Marks{});

        SetTick(form, root + "a/", false);
        QTRY_VERIFY(!Model(form).MarksPending());
        const Marks spared = {{root + "a/e1", Tip(root + "a/")},
                              {root + "a/e2", Tip(root + "a/")},
                              {root + "a/sub/", Tip(root + "a/")}};
        QCOMPARE(Greyed(form), spared);
        QCOMPARE(SparedInPreview(form), spared);  // the preview says the same

        // A row unticked is no longer one Delete would leave, at once.
        SetTick(form, root + "a/e1", false);
        QCOMPARE(Greyed(form).count(root + "a/e1"), 0u);
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(Greyed(form),
                 (Marks{{root + "a/e2", Tip(root + "a/")}, {root + "a/sub/", Tip(root + "a/")}}));

        // Ticked again, and at once unticked and ticked again: the marks end as the ticks do.
        SetTick(form, root + "a/", true);
        SetTick(form, root + "a/e1", true);
        SetTick(form, root + "a/", false);
        SetTick(form, root + "a/", true);
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(Greyed(form), Marks{});
    }

    // A forced folder with an entry a NODEL rule keeps is listed unticked; ticked by hand, it
    // stays all the same, spared by that entry.
    void ForcedFolderWithAKeptEntry() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree") + "/";
        w.home.File("tree/cache/data.bin", 40);
        w.home.File("tree/cache/sub/keep.txt", 3);
        w.home.File("tree/other/e", 0);
        form.Rules().xdel = {"CACHE"};
        form.Rules().nodel = {"KEEP.TXT"};
        QVERIFY(Search(form, root.substr(0, root.size() - 1)));
        const int cache = ViewRow(form, root + "cache/");
        QVERIFY(cache >= 0);
        QVERIFY(!Model(form).RowAt(cache)->Checked());
        QCOMPARE(Greyed(form), Marks{});

        SetTick(form, root + "cache/", true);
        QTRY_VERIFY(!Model(form).MarksPending());
        const Marks spared = {{root + "cache/", Tip(root + "cache/sub/keep.txt")}};
        QCOMPARE(Greyed(form), spared);
        QCOMPARE(SparedInPreview(form), spared);
    }

    // The marks follow the rows out of the list and back: a row the deletion leaves stays
    // greyed; a row taken out of the list no longer spares anything; a row 元に戻す puts back
    // is greyed when a row unticked meanwhile spares it; a new search starts without marks.
    void MarksFollowDeletionAndUndo() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree") + "/";
        w.home.File("tree/a/e1", 0);
        w.home.File("tree/a/e2", 0);
        w.home.File("tree/x", 0);
        w.home.File("tree/xy", 0);
        w.home.File("tree/keep", 5);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(Search(form, root.substr(0, root.size() - 1)));
        SetTick(form, root + "a/", false);
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(Greyed(form).size(), 2u);

        // x stays (the trash refuses it, and the run unticks it); xy goes.
        w.trash.refused = {root + "x"};
        form.DeleteClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(ViewRow(form, root + "xy"), -1);
        QVERIFY(!Model(form).RowAt(ViewRow(form, root + "x"))->Checked());
        QCOMPARE(Greyed(form),
                 (Marks{{root + "a/e1", Tip(root + "a/")}, {root + "a/e2", Tip(root + "a/")}}));

        // 元に戻す: xy comes back ticked, and the unticked x (a byte prefix of it) spares it.
        form.MenuUndoClick();
        test::CloseMessageBoxes();
        QVERIFY(test::Exists(root + "xy"));
        QTRY_VERIFY(!Model(form).MarksPending());
        const Marks afterUndo = {{root + "a/e1", Tip(root + "a/")},
                                 {root + "a/e2", Tip(root + "a/")},
                                 {root + "xy", Tip(root + "x")}};
        QCOMPARE(Greyed(form), afterUndo);
        QCOMPARE(SparedInPreview(form), afterUndo);

        // The folder row taken out of the list (削除リストから外す) spares nothing any more.
        List(form)->setCurrentIndex(Model(form).index(ViewRow(form, root + "a/"), 1));
        form.DelFromListClick();
        QCOMPARE(ViewRow(form, root + "a/"), -1);
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(Greyed(form), (Marks{{root + "xy", Tip(root + "x")}}));

        // A new search: the rows are new, and so are their marks.
        form.SetSearchRoot(root.substr(0, root.size() - 1));
        form.SearchClick();
        QCOMPARE(Model(form).Spared().Count(), 0u);
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        QTRY_VERIFY(!Model(form).MarksPending());
        QCOMPARE(Greyed(form), Marks{});
    }

    // The view's tooltip of a greyed cell says why it stays.
    void TooltipOfTheView() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree") + "/";
        w.home.File("tree/a/e1", 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(Search(form, root.substr(0, root.size() - 1)));
        SetTick(form, root + "a/", false);
        QTRY_VERIFY(!Model(form).MarksPending());
        auto* view = qobject_cast<DelListView*>(List(form));
        QVERIFY(view != nullptr);
        const QRect cell = view->visualRect(Model(form).index(ViewRow(form, root + "a/e1"), 2));
        QCOMPARE(view->ToolTipAt(cell.center()), Tip(root + "a/"));
        const QRect other = view->visualRect(Model(form).index(ViewRow(form, root + "a/"), 2));
        QCOMPARE(view->ToolTipAt(other.center()), QString());
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::SparedRowsTest)
#include "spared_rows_test.moc"
