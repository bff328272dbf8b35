// The result list's model over the engine's rows.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <random>

#include "engine/result_list.h"
#include "ui/del_list_model.h"

namespace kelvane {
namespace {

DeleteCandidate Row(const char* folder, const char* name, DeleteReason reason,
                    bool checked = true) {
    return DeleteCandidate(checked, name, folder, reason);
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
    void ShowsTheColumnsAndTheTick() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.Append(SampleRows());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ファイル名"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ディレクトリ名"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("削除理由"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("サイズ"));
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("更新日時"));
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
        QCOMPARE(std::string(rows[0].Name()),
                 std::string("bad\xff\xfe.txt"));  // the bytes stay as they were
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
        QVERIFY(!rows[0].Checked());
        QCOMPARE(std::string(rows[0].Name()), std::string("x.txt"));
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(rows[2].Checked());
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
        rows.SetSortState(ListColumn::Name, SortOrder::Ascending);
        rows.Sort();
        QCOMPARE(layout.count(), 1);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        rows.Clear();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
    }

    // Rows put back reach the view as insertions where they go, not as a reset; put back
    // while the view lags, they come after the removals it still shows and, landing among
    // rows it has not seen yet, with those.
    void RowsPutBackAreInsertedWhereTheyGo() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.SetSortState(ListColumn::Name, SortOrder::Ascending);
        rows.Append(SampleRows());
        rows.Sort();
        const auto names = [&] {
            QStringList shown;
            for (int r = 0; r < model.rowCount(); ++r) {
                shown << model.index(r, 0).data().toString();
            }
            return shown;
        };
        QCOMPARE(names(), (QStringList{"e.log", "old.bak", "x.txt", ""}));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        rows.Insert({Row("/r/", "f.log", DeleteReason::ZeroSizeFile),
                     Row("/r/", "a.log", DeleteReason::ZeroSizeFile, false)});
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(layout.count(), 0);
        QCOMPARE(names(), (QStringList{"a.log", "e.log", "f.log", "old.bak", "x.txt", ""}));
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        model.SetUpdateInterval(60000);
        rows.Remove(0);                                                  // a.log, still shown
        rows.Append({Row("/r/", "zz", DeleteReason::ZeroSizeFile)});     // not shown yet
        rows.Insert({Row("/r/", "b.log", DeleteReason::ZeroSizeFile)});  // out of order: last
        QCOMPARE(names(), (QStringList{"e.log", "f.log", "old.bak", "x.txt", ""}));
        model.SetUpdateInterval(0);
        QCOMPARE(names(), (QStringList{"e.log", "f.log", "old.bak", "x.txt", "", "zz", "b.log"}));
        QCOMPARE(reset.count(), 0);
    }

    // While a run changes the list, the view learns of it in batches; every other change, and
    // the end of the run, first bring the view up to date.
    void ChangesDuringARunReachTheViewInBatches() {
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.SetUpdateInterval(60000);
        rows.Append(SampleRows());  // the first batch goes at once
        QCOMPARE(model.rowCount(), 4);
        rows.Append(SampleRows());
        rows.Append(SampleRows());
        QCOMPARE(model.rowCount(), 4);  // waiting
        QCOMPARE(inserted.count(), 1);

        // A removed row the view shows stays there as a copy, which no command acts on.
        rows.Remove(1);  // /r/a/
        rows.Remove(8);  // a row the view never saw
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("/r/a/"));
        QVERIFY(!model.ListIndex(1));
        QCOMPARE(*model.ListIndex(2), 1u);
        QCOMPARE(model.RowAt(2), &rows[1]);
        QVERIFY(!model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));

        model.UpdateView();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model.rowCount(), int(rows.size()));
        for (int r = 0; r < model.rowCount(); ++r) {
            QCOMPARE(model.RowAt(r), &rows[static_cast<std::size_t>(r)]);
        }

        rows.Remove(0);
        rows.Append(SampleRows());
        rows.Sort();  // a sort brings the view up to date first
        QCOMPARE(model.rowCount(), int(rows.size()));
        rows.Remove(2);
        model.SetUpdateInterval(0);  // and so does the end of the run
        QCOMPARE(model.rowCount(), int(rows.size()));
        rows.Remove(0);  // now at once
        QCOMPARE(model.rowCount(), int(rows.size()));

        model.SetUpdateInterval(30);
        rows.Append(SampleRows());
        rows.Append(SampleRows());
        QTRY_COMPARE(model.rowCount(), int(rows.size()));  // within the interval
        rows.Append(SampleRows());
        rows.Clear();
        QCOMPARE(model.rowCount(), 0);
        QTest::qWait(60);
        QCOMPARE(model.rowCount(), 0);
    }

    // Random appends and removals while the view lags behind: every row the view shows is
    // either a departed copy or the list row it stands for, in order; brought up to date, the
    // view shows the list exactly. The tester checks every notification on the way.
    void LaggingViewStaysConsistent() {
        std::mt19937 random(5);
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetUpdateInterval(60000);
        int serial = 0;
        const auto batch = [&] {
            std::vector<DeleteCandidate> added;
            const int n = 1 + static_cast<int>(random() % 6);
            for (int i = 0; i < n; ++i) {
                added.push_back(
                    Row("/r/", std::to_string(serial++).c_str(), DeleteReason::ZeroSizeFile));
            }
            return added;
        };
        for (int step = 0; step < 400; ++step) {
            const unsigned what = random() % 10;
            if (what < 3 || rows.size() == 0) {
                rows.Append(batch());
            } else if (what < 8) {
                std::vector<std::size_t> indexes;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (random() % 4 == 0) {
                        indexes.push_back(i);
                    }
                }
                rows.RemoveIndexes(indexes);
            } else {
                model.UpdateView();
            }
            // The live rows the view shows are the first list rows, in order.
            std::size_t next = 0;
            for (int r = 0; r < model.rowCount(); ++r) {
                if (const auto index = model.ListIndex(r)) {
                    QCOMPARE(*index, next);
                    QCOMPARE(model.index(r, 0).data().toString(),
                             QString::fromStdString(std::string(rows[next].Name())));
                    ++next;
                } else {
                    QVERIFY(model.RowAt(r) != nullptr);
                }
            }
            QVERIFY(next <= rows.size());
        }
        model.SetUpdateInterval(0);
        QCOMPARE(model.rowCount(), int(rows.size()));
        for (int r = 0; r < model.rowCount(); ++r) {
            QCOMPARE(model.index(r, 0).data().toString(),
                     QString::fromStdString(std::string(rows[static_cast<std::size_t>(r)].Name())));
        }
    }

    // A run's removals in many ranges reach the view as one reset (a table view pays for each
    // range it is told of in proportion to all its rows), a few ranges one by one; either way
    // the view then shows exactly the rows left, in order.
    void RemovedRangesReachTheViewOnceOrOneByOne() {
        for (const std::size_t step : {2U, 25U}) {
            ResultList rows;
            DelListModel model(rows);
            QAbstractItemModelTester tester(&model,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            std::vector<DeleteCandidate> added;
            for (int i = 0; i < 100; ++i) {
                added.push_back(Row("/r/", std::to_string(i).c_str(), DeleteReason::ZeroSizeFile));
            }
            rows.Append(std::move(added));
            model.SetUpdateInterval(60000);
            model.UpdateView();
            QCOMPARE(model.rowCount(), 100);
            std::vector<std::size_t> taken;
            for (std::size_t i = 1; i < 100; i += step) {
                taken.push_back(i);
            }
            rows.RemoveIndexes(taken);
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
            model.UpdateView();
            QCOMPARE(resets.count(), taken.size() > 16 ? 1 : 0);
            QCOMPARE(removals.count(), taken.size() > 16 ? 0 : int(taken.size()));
            QCOMPARE(model.rowCount(), int(100 - taken.size()));
            for (int r = 0; r < model.rowCount(); ++r) {
                QCOMPARE(model.index(r, 0).data().toString(),
                         QString::fromStdString(std::string(rows[std::size_t(r)].Name())));
            }
        }
    }

    // Filtered, the view shows exactly the list rows that match, in the list's order, through
    // appends, rows put back, removals (at once and held during a run), sorts and a clear; a
    // selected row
    // follows a sort.
    void FilteredViewFollowsEveryChange() {
        std::mt19937 random(9);
        ResultList rows;
        DelListModel model(rows);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTreeView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        model.SetFilter(QStringLiteral("A"));  // names holding an 'a' or an 'A'
        int serial = 0;
        const char* const stems[] = {"a", "B", "cA", "d",
                                     "\xe5\x86\x99"
                                     "a"};
        bool lagging = false;
        for (int step = 0; step < 300; ++step) {
            const unsigned what = random() % 13;
            if (what < 3 || rows.size() == 0) {
                std::vector<DeleteCandidate> added;
                for (int i = 0, n = 1 + static_cast<int>(random() % 5); i < n; ++i) {
                    const std::string name =
                        stems[random() % std::size(stems)] + std::to_string(serial++);
                    added.push_back(Row("/r/", name.c_str(), DeleteReason::ZeroSizeFile));
                }
                rows.Append(std::move(added));
            } else if (what < 7) {
                std::vector<std::size_t> indexes;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (random() % 5 == 0) {
                        indexes.push_back(i);
                    }
                }
                rows.RemoveIndexes(indexes);
            } else if (what < 9) {
                if (model.rowCount() > 0) {
                    view.setCurrentIndex(
                        model.index(static_cast<int>(random()) % model.rowCount(), 0));
                }
                const DeleteCandidate* current = model.RowAt(view.currentIndex().row());
                // (While the view lags, a removal still held resets it before the sort.)
                const std::string held =
                    current != nullptr && !lagging ? std::string(current->Name()) : "";
                // The header's sort of a short list: the name column, each time the other way.
                rows.SetSortState(ListColumn::Name, rows.SortColumn() == ListColumn::Name
                                                        ? Reversed(rows.SortDirection())
                                                        : SortOrder::Ascending);
                rows.Sort();
                if (!held.empty()) {
                    const DeleteCandidate* moved = model.RowAt(view.currentIndex().row());
                    QVERIFY(moved != nullptr);
                    QCOMPARE(std::string(moved->Name()), held);
                }
            } else if (what < 11) {
                lagging = !lagging;
                model.SetUpdateInterval(lagging ? 60000 : 0);
            } else if (what == 12) {
                std::vector<DeleteCandidate> back;  // as 元に戻す puts rows back
                for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i) {
                    const std::string name =
                        stems[random() % std::size(stems)] + std::to_string(serial++);
                    back.push_back(Row("/r/", name.c_str(), DeleteReason::ZeroSizeFile));
                }
                rows.Insert(std::move(back));
            } else {
                model.UpdateView();
            }
            if (lagging) {
                continue;  // the view catches up at its next update
            }
            QStringList expected;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const QString name = QString::fromStdString(std::string(rows[i].Name()));
                if (name.contains(QLatin1Char('a'), Qt::CaseInsensitive)) {
                    expected << name;
                }
            }
            QStringList actual;
            for (int r = 0; r < model.rowCount(); ++r) {
                actual << model.index(r, 0).data().toString();
            }
            QCOMPARE(actual, expected);
            QCOMPARE(model.ShownRows(), static_cast<std::size_t>(expected.size()));
        }
        rows.Clear();
        QCOMPARE(model.rowCount(), 0);
        model.SetFilter(QString());
        QVERIFY(!model.Filtered());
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
        rows.SetSortState(ListColumn::Folder, SortOrder::Ascending);
        rows.Sort();
        // Folder order: /r/ e.log, /r/a/, /r/b/ x.txt unticked, /r/b/ x.txt ticked, /r/c/.
        QCOMPARE(view.currentIndex().row(), 3);
        QVERIFY(rows[3].Checked());
        QCOMPARE(std::string(rows[3].Name()), std::string("x.txt"));
        QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view.selectionModel()->selectedRows().first().row(), 3);
        rows.SetSortState(ListColumn::Folder, SortOrder::Descending);
        rows.Sort();
        QCOMPARE(view.currentIndex().row(), 1);
        QVERIFY(rows[1].Checked());
        QCOMPARE(std::string(rows[1].Name()), std::string("x.txt"));
    }
};

}  // namespace kelvane

QTEST_MAIN(kelvane::DelListModelTest)
#include "del_list_model_test.moc"
