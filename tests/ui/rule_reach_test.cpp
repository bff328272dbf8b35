// The rule page shows how far each rule reached in the last search, and warns of a rule that
// sweeps the whole tree.
#include <QTest>
#include <QTreeView>

#include "tests/ui/ui_test_support.h"
#include "ui/rule_list_model.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

// The row of `rule` in a rule list's model.
QModelIndex RuleIndex(QTreeView* list, const QString& rule) {
    QAbstractItemModel* model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == rule) {
            return model->index(r, 0);
        }
    }
    return {};
}

bool Warned(const QModelIndex& index) {
    return !index.data(Qt::DecorationRole).value<QIcon>().isNull();
}

}  // namespace

class RuleReachTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    // A tree with known matches: each rule's count of the entries it decided, from the search
    // itself; none sweeps.
    void CountsComeFromTheSearch() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        for (const char* file : {"a/1.log", "a/2.log", "b/3.log", "b/keep.txt", "c/x.bak",
                                 "c/y.bak", "c/z.bak", "d/e/f.txt", "g/h.txt", "i/j.txt"}) {
            w.home.File(std::string("tree/") + file, 1);
        }
        form.Rules().nodel = {"KEEP", "/B/"};
        form.Rules().xdel = {".BAK", ".LOG", ".ZIP"};
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();

        RulePage* page = form.findChild<RulePage*>();
        const struct {
            QTreeView* list;
            const char* rule;
            const char* count;
        } cases[] = {
            // "/B/" decides b's two files: it lies in their folder's path, so it is the rule
            // that keeps keep.txt too.
            {page->NodelList(), "/B/", "2 件"},
            {page->NodelList(), "KEEP", "0 件"},
            {page->FdelList(), ".BAK", "3 件"},
            {page->FdelList(), ".LOG", "2 件"},  // 3.log is below b/, which NODEL keeps
            {page->FdelList(), ".ZIP", "0 件"},
        };
        for (const auto& c : cases) {
            const QModelIndex index = RuleIndex(c.list, QString::fromUtf8(c.rule));
            QVERIFY2(index.isValid(), c.rule);
            QCOMPARE(index.data(RuleListModel::ReachRole).toString(), QString::fromUtf8(c.count));
            QVERIFY2(!Warned(index), c.rule);
            QVERIFY(index.data(Qt::ToolTipRole).toString().contains(QString::fromUtf8(c.count)));
        }
        // A rule added after the search has no count.
        form.Rules().xdel.push_back(".NEW");
        page->Refresh();
        QVERIFY(RuleIndex(page->FdelList(), QStringLiteral(".NEW"))
                    .data(RuleListModel::ReachRole)
                    .toString()
                    .isEmpty());
    }

    // An XDEL rule "/" matches the search root itself: every entry is forced. The rule page
    // warns, and says why; so does a rule that decides more than half of the entries.
    void SweepingRulesAreWarned() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = w.home.Folder("tree");
        w.home.File("tree/a/1.txt", 1);
        w.home.File("tree/a/2.txt", 1);
        w.home.File("tree/a/3.txt", 1);
        w.home.File("tree/b.dat", 1);
        form.Rules().xdel = {"/", ".TXT", ".DAT"};
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();

        QTreeView* list = form.findChild<RulePage*>()->FdelList();
        const QModelIndex slash = RuleIndex(list, QStringLiteral("/"));
        QVERIFY(Warned(slash));
        QVERIFY(
            slash.data(Qt::ToolTipRole).toString().contains(QStringLiteral("検索場所そのもの")));
        // "/" comes first and decides every entry, so the others decide none.
        QCOMPARE(slash.data(RuleListModel::ReachRole).toString(), QStringLiteral("2 件"));
        QVERIFY(!Warned(RuleIndex(list, QStringLiteral(".TXT"))));

        // Without "/": ".TXT" decides three of the five entries (a, its files, b.dat).
        form.Rules().xdel = {".TXT", ".DAT"};
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        const QModelIndex txt = RuleIndex(list, QStringLiteral(".TXT"));
        QCOMPARE(txt.data(RuleListModel::ReachRole).toString(), QStringLiteral("3 件"));
        QVERIFY(Warned(txt));
        QVERIFY(txt.data(Qt::ToolTipRole).toString().contains(QStringLiteral("半分より多く")));
        QVERIFY(!Warned(RuleIndex(list, QStringLiteral(".DAT"))));
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::RuleReachTest)
#include "rule_reach_test.moc"
