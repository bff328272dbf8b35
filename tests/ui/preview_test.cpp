// 削除の確認: the preview of the Delete command, against kelvane-scan --plan and against the run
// it starts.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

#include "engine/del_preview.h"
#include "engine/progress.h"
#include "tests/ui/ui_test_support.h"
#include "ui/del_preview.h"

namespace kelvane {

using test::WindowUnderTest;

namespace {

// The lines kelvane-scan prints for `args`.
std::vector<std::string> ScanLines(const std::string& args) {
    const std::string command = std::string("'") + KELVANE_SCAN + "' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Column(QAbstractItemModel* model, int column, const QString& drop = {}) {
    std::vector<std::string> texts;
    for (int r = 0; r < model->rowCount(); ++r) {
        QString text = model->index(r, column).data().toString();
        if (!drop.isEmpty() && text.startsWith(drop)) {
            text = text.mid(drop.size());
        }
        texts.push_back(text.toStdString());
    }
    return texts;
}

// A tree with nested targets, a folder spared by a file the rules keep, a folder they keep,
// and a forced target.
std::string MakeTree(WindowUnderTest& w) {
    const std::string root = w.home.Folder("tree");
    w.home.File("tree/a/b/c/empty.log", 0);
    w.home.Folder("tree/a/b/d");
    w.home.File("tree/mixed/KEEP.txt", 0);
    w.home.File("tree/mixed/gone.tmp", 0);
    w.home.File("tree/keepdir/inner.tmp", 0);
    w.home.File("tree/old.bak", 12);
    w.home.File("tree/big/lone.bin", 40);
    w.home.Folder("tree/z");
    return root;
}

TDelPreview* OpenPreview(TMainForm& form) {
    QTest::mouseClick(form.findChild<QPushButton*>("Preview"), Qt::LeftButton);
    TDelPreview* dialog = form.PreviewDialog();
    if (dialog != nullptr && !dialog->Ready()) {
        QSignalSpy shown(dialog, &TDelPreview::PreviewShown);
        shown.wait(20000);
    }
    return dialog;
}

}  // namespace

class PreviewTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() { test::CloseMessageBoxes(); }

    // The preview lists what kelvane-scan --plan --explain prints for the same tree and
    // rules, row for row, and moves nothing.
    void PreviewEqualsScanPlan() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        const std::string root = MakeTree(w);
        form.Rules().nodel = {"KEEP"};
        form.Rules().xdel = {".BAK"};
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();

        TDelPreview* dialog = OpenPreview(form);
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->Ready());
        QVERIFY(dialog->isModal());
        auto* targets = dialog->findChild<QTreeView*>("Targets")->model();
        auto* spared = dialog->findChild<QTreeView*>("Spared")->model();
        QAbstractItemModelTester targetsTester(targets);
        QAbstractItemModelTester sparedTester(spared);

        const auto lines = ScanLines("--nodel KEEP --xdel .BAK --plan --explain '" + root + "'");
        // Target lines have four fields (path, bytes, entries, reason), spared lines two, the
        // totals five, beginning with 合計.
        std::vector<std::string> planned;
        std::vector<std::string> plannedSizes;
        std::vector<std::string> sparedLines;
        for (const auto& line : lines) {
            const auto tabs = std::count(line.begin(), line.end(), '\t');
            if (tabs == 3) {
                const auto first = line.find('\t');
                const auto second = line.find('\t', first + 1);
                const auto third = line.find('\t', second + 1);
                planned.push_back(line.substr(0, first));
                const std::string bytes = line.substr(first + 1, second - first - 1);
                const std::string entries = line.substr(second + 1, third - second - 1);
                plannedSizes.push_back(
                    BytesText(std::stoull(bytes)) +
                    (planned.back().back() == '/' ? "、" + entries + " 項目" : ""));
            } else if (tabs == 1) {
                sparedLines.push_back(line);
            }
        }
        QVERIFY(planned.size() >= 4);
        QCOMPARE(Column(targets, 4), planned);
        QCOMPARE(Column(targets, 2), plannedSizes);
        std::vector<std::string> shown;
        for (int r = 0; r < spared->rowCount(); ++r) {
            shown.push_back(spared->index(r, 0).data().toString().toStdString() + "\t" +
                            spared->index(r, 1).data().toString().toStdString());
        }
        std::vector<std::string> expected;
        for (const auto& line : sparedLines) {
            const auto tab = line.find('\t');
            expected.push_back(line.substr(0, tab) + "\t残す: " + line.substr(tab + 1));
        }
        QCOMPARE(shown, expected);
        QVERIFY(std::find(expected.begin(), expected.end(),
                          root + "/mixed/\t残す: " + root + "/mixed/KEEP.txt") != expected.end());
        // Kinds, sizes and the trash of each target.
        for (int r = 0; r < targets->rowCount(); ++r) {
            const bool folder = planned[static_cast<std::size_t>(r)].back() == '/';
            QCOMPARE(targets->index(r, 1).data().toString(),
                     folder ? QStringLiteral("フォルダ") : QStringLiteral("ファイル"));
            QCOMPARE(targets->index(r, 3).data().toString().toStdString(),
                     std::string(getenv("XDG_DATA_HOME")) + "/Trash");
        }
        QCOMPARE(
            Column(targets, 2)[static_cast<std::size_t>(
                std::find(planned.begin(), planned.end(), root + "/old.bak") - planned.begin())],
            std::string("12 バイト"));

        QTest::mouseClick(dialog->findChild<QPushButton*>("PreviewClose"), Qt::LeftButton);
        QTRY_VERIFY(form.PreviewDialog() == nullptr);
        QVERIFY(test::Exists(root + "/a/b/c/empty.log"));
        QVERIFY(test::Exists(root + "/old.bak"));
        QCOMPARE(w.trash.CallCount(), std::size_t{0});
    }

    // 削除する in the preview starts the deletion run on the same rows: it moves exactly the
    // previewed targets, in their order, and the spared rows stay.
    void DeleteFromPreviewMovesThePreviewedTargets() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = MakeTree(w);
        form.Rules().nodel = {"KEEP"};
        form.Rules().xdel = {".BAK"};
        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();

        TDelPreview* dialog = OpenPreview(form);
        QVERIFY(dialog != nullptr && dialog->Ready());
        std::vector<std::string> items;
        for (const auto& t : dialog->Targets()) {
            items.push_back(t.directory ? t.path.substr(0, t.path.size() - 1) : t.path);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("PreviewDelete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));
        QCOMPARE(w.trash.Calls(), items);
        for (const auto& item : items) {
            QVERIFY(!test::Exists(item));
        }
        QVERIFY(test::Exists(root + "/mixed/KEEP.txt"));
        QVERIFY(test::Exists(root + "/mixed/"));
        QVERIFY(test::Exists(root + "/keepdir/inner.tmp"));
    }

    // 削除する in the window, on the list as its search left it and under a sort of the user's,
    // moves exactly the targets kelvane-scan --plan prints for the same tree and rules, in
    // their order; nothing else leaves the tree.
    void DeleteEqualsScanPlan() {
        WindowUnderTest w;
        FreedesktopTrash real;
        w.trash.inner = &real;
        TMainForm& form = *w.form;
        const std::string root = MakeTree(w);
        w.home.File("tree/deep/KEEP/inside.tmp", 0);  // inside a folder the rules keep
        w.home.File("tree/deep/gone/x.BAK", 3);       // forced, in a folder that goes whole
        w.home.File("tree/deep/gone/y.txt", 0);
        w.home.File("tree/logs/a.bak", 5);  // forced beside a file that is not listed
        w.home.File("tree/logs/readme.txt", 9);
        w.home.Folder("tree/e1/e2/e3");
        w.home.File("tree/z.bakx", 0);  // a name holding a forced one's text
        form.Rules().nodel = {"KEEP"};
        form.Rules().xdel = {".BAK"};

        const auto lines = ScanLines("--nodel KEEP --xdel .BAK --plan '" + root + "'");
        std::vector<std::string> planned;
        for (const auto& line : lines) {
            planned.push_back(line.back() == '/' ? line.substr(0, line.size() - 1) : line);
        }
        QVERIFY(planned.size() >= 6);
        for (const char* kept :
             {"/mixed/KEEP.txt", "/keepdir/inner.tmp", "/deep/KEEP/inside.tmp"}) {
            QVERIFY2(std::find(planned.begin(), planned.end(), root + kept) == planned.end(), kept);
        }

        form.SetSearchRoot(root);
        form.SearchClick();
        QVERIFY(test::WaitUntilIdle(form));
        test::CloseMessageBoxes();
        form.DelListColumnClick(ListColumn::Name);
        form.DelListColumnClick(ListColumn::Name);  // descending, far from the deletion's order
        QTest::mouseClick(form.findChild<QPushButton*>("Delete"), Qt::LeftButton);
        QVERIFY(test::WaitUntilIdle(form));

        QCOMPARE(w.trash.Calls(), planned);
        for (const auto& item : planned) {
            QVERIFY2(!test::Exists(item), item.c_str());
        }
        for (const char* stays :
             {"/mixed/KEEP.txt", "/keepdir/inner.tmp", "/deep/KEEP/inside.tmp"}) {
            QVERIFY2(test::Exists(root + stays), stays);
        }
        QCOMPARE(test::MessageBoxes(kTrashFailedBoxName).size(), 0);
        QCOMPARE(form.Rows().SortColumn(), ListColumn::Name);
    }

    // The command sits in the ﾌｧｲﾙ menu and beside 削除する, enabled when Delete is.
    void CommandFollowsDelete() {
        WindowUnderTest w;
        TMainForm& form = *w.form;
        auto* action = form.findChild<QAction*>("MenuPreview");
        auto* button = form.findChild<QPushButton*>("Preview");
        QVERIFY(action != nullptr && button != nullptr);
        QCOMPARE(action->text(), QStringLiteral("削除の確認(&P)"));
        QCOMPARE(button->text(), QStringLiteral("削除の確認(&P)"));
        auto* del = form.findChild<QPushButton*>("Delete");
        QCOMPARE(button->geometry().left(), del->geometry().left());
        for (const bool active : {true, false}) {
            form.SetRunActive(active);
            QCOMPARE(action->isEnabled(), !active);
            QCOMPARE(button->isEnabled(), del->isEnabled());
        }
    }
};

}  // namespace kelvane

KELVANE_UI_TEST_MAIN(kelvane::PreviewTest)
#include "preview_test.moc"
