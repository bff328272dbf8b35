// The result list's model over the engine's rows.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "engine/rows.h"
#include "ui/del_list_model.h"

namespace kelvane {
namespace {

DeleteCandidate Row(const char* folder, const char* name, DeleteReason reason,
                    bool checked = true) {
    DeleteCandidate row;
    row.folder = folder;
    row.name = name;
    row.reason = reason;
    row.checked = checked;
    return row;
}

std::vector<DeleteCandidate> SampleRows() {
    return {
        Row("/r/b/", "x.txt", DeleteReason::LoneFile),
        Row("/r/a/", "", DeleteReason::EmptyDirectory),
        Row("/r/", "e.log", DeleteReason::ZeroSizeFile, false),
        Row("/r/c/", "old.bak", DeleteReason::ForcedTarget),
    };
}

}  // namespace

class DelListModelTest : public QObject {
    Q_OBJECT
  private slots:
    void ShowsTheThreeColumnsAndTheTick() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.Append(SampleRows());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ファイル名"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ディレクトリ名"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("削除理由"));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("x.txt"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("/r/b/"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("単独のファイル"));
        QCOMPARE(model.index(1, 0).data().toString(), QString());  // a directory row
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("空のディレクトリ"));
        QCOMPARE(model.index(2, 2).data().toString(), QStringLiteral("サイズが０バイト"));
        QCOMPARE(model.index(3, 2).data().toString(), QStringLiteral("強制削除対象"));
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(!model.index(0, 1).data(Qt::CheckStateRole).isValid());
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    }

    void NameThatIsNotUtf8StillShows() {
        ResultList rows;
        DelListModel model(rows);
        rows.Append({Row("/r/", "bad\xff\xfe.txt", DeleteReason::ZeroSizeFile)});
        const QString shown = model.index(0, 0).data().toString();
        QVERIFY(shown.startsWith(QStringLiteral("bad")));
        QVERIFY(shown.endsWith(QStringLiteral(".txt")));
        QCOMPARE(rows[0].name, std::string("bad\xff\xfe.txt"));  // the bytes stay as they were
    }

    void TickingChangesTheRowButNotTheOrder() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.Append(SampleRows());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!rows[0].checked);
        QCOMPARE(rows[0].name, std::string("x.txt"));
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(rows[2].checked);
        QVERIFY(!model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("renamed"), Qt::EditRole));
    }

    // One insertion per batch, removals by runs, a sort and a clear, all checked by the tester.
    void FollowsEveryChangeOfTheList() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        rows.Append(SampleRows());
        rows.Append(SampleRows());
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 4);
        QCOMPARE(inserted.at(1).at(2).toInt(), 7);
        rows.Append({});
        QCOMPARE(inserted.count(), 2);

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        rows.RemoveIndexes({1, 2, 5});
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.rowCount(), 5);
        rows.Remove(0);
        QCOMPARE(model.rowCount(), 4);

        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        rows.ColumnClick(NameColumn);
        QCOMPARE(layout.count(), 1);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        rows.Clear();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // While a run pours rows in, they reach the view in larger batches; every other change
    // first announces what is waiting, so the view never meets a row it does not know.
    void AppendsDuringARunReachTheViewInBatches() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.SetAppendInterval(60000);
        rows.Append(SampleRows());  // the first batch goes at once
        QCOMPARE(model.rowCount(), 4);
        rows.Append(SampleRows());
        rows.Append(SampleRows());
        QCOMPARE(model.rowCount(), 4);  // waiting
        QCOMPARE(inserted.count(), 1);

        rows.Remove(9);  // a removal announces the waiting rows first
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 4);
        QCOMPARE(inserted.at(1).at(2).toInt(), 11);
        QCOMPARE(model.rowCount(), 11);

        rows.Append(SampleRows());
        rows.Sort();  // so does a sort
        QCOMPARE(model.rowCount(), 15);
        rows.Append(SampleRows());
        model.SetAppendInterval(0);  // and the end of the run
        QCOMPARE(model.rowCount(), 19);
        rows.Append(SampleRows());
        QCOMPARE(model.rowCount(), 23);

        model.SetAppendInterval(30);
        rows.Append(SampleRows());
        rows.Append(SampleRows());
        QTRY_COMPARE(model.rowCount(), 31);  // the waiting rows follow within the interval
        rows.Append(SampleRows());
        rows.Clear();
        QCOMPARE(model.rowCount(), 0);
        QTest::qWait(60);
        QCOMPARE(model.rowCount(), 0);
    }

    // The selected row stays selected, wherever a sort moves it.
    void SelectionFollowsItsRowThroughASort() {
        ResultList rows;
        DelListModel model(rows);
        QTreeView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        rows.Append(SampleRows());
        rows.Append({Row("/r/b/", "x.txt", DeleteReason::LoneFile, false)});  // same but unticked
        view.setCurrentIndex(model.index(0, 0));                              // x.txt, ticked
        rows.SetSortState(FolderColumn, 1);
        rows.Sort();
        // Folder order: /r/ e.log, /r/a/, /r/b/ x.txt unticked, /r/b/ x.txt ticked, /r/c/.
        QCOMPARE(view.currentIndex().row(), 3);
        QVERIFY(rows[3].checked);
        QCOMPARE(rows[3].name, std::string("x.txt"));
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows().first().row(), 3);
        rows.ColumnClick(FolderColumn);  // descending
        QCOMPARE(view.currentIndex().row(), 1);
        QVERIFY(rows[1].checked);
        QCOMPARE(rows[1].name, std::string("x.txt"));
    }
};

}  // namespace kelvane

QTEST_MAIN(kelvane::DelListModelTest)
#include "del_list_model_test.moc"
