// The progress panel's painted extent, and the throttling of its repaints.
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "engine/progress.h"
#include "ui/status_bar.h"

namespace kelvane {
namespace {

// The columns of the panel painted pure blue, read along the panel's middle line; every
// column must be blue or not from top to bottom.
struct Painted {
    // Counted on the middle line; how far it can be trusted as the painted width depends on the
    // two flags below.
    int blueColumns = 0;
    // Stays true when no column is blue, so the cases that expect 0 columns pass it too.
    bool contiguousFromLeft = true;
    bool wholeHeight = true;
};

// grab() renders the panel straight into a pixmap, so the caller neither has to show it nor wait
// for a paint event.
Painted ReadPanel(ProgressPanel& panel) {
    const QImage image = panel.grab().toImage();
    const QColor blue(0, 0, 255);
    Painted painted;
    bool seenOther = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool isBlue = QColor(image.pixel(x, image.height() / 2)) == blue;
        for (int y = 0; y < image.height(); ++y) {
            // Each pixel is held against the middle one of its column, so a column painted in part
            // is caught whether its middle is blue or not.
            if ((QColor(image.pixel(x, y)) == blue) != isBlue) {
                painted.wholeHeight = false;
            }
        }
        if (isBlue) {
            ++painted.blueColumns;
            // Blue after a gap: for the columns blue, other, blue the count is 2 but the run is
            // broken.
            if (seenOther) {
                painted.contiguousFromLeft = false;
            }
        } else {
            seenOther = true;
        }
    }
    return painted;
}

// Counts the paint events sent to the object it is installed on, just before that object handles
// them.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // False lets the event go on to the panel, so counting does not suppress the paint.
        return false;
    }
};

}  // namespace

class StatusBarTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs after each test and each data row. The counters are globals that outlive the panels, so
    // a left-over value would show in the next test.
    void cleanup() {
        ProgressTotal = 0;
        ProgressCurrent = 0;
    }

    void PaintsWidthTimesCurrentOverTotal_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("blue");
        QTest::newRow("1 of 3") << 1 << 3 << 50;
        QTest::newRow("2 of 3") << 2 << 3 << 100;
        QTest::newRow("equal") << 7 << 7 << 150;
        QTest::newRow("1 of 150") << 1 << 150 << 1;
        QTest::newRow("truncated 2 of 7") << 2 << 7 << 42;  // 300 / 7 = 42.86
        // 150 * 1 / 151 truncates to 0, while 1 of 150 above is the smallest share that gives a
        // column.
        QTest::newRow("W*current below total") << 1 << 151 << 0;
        QTest::newRow("current 0") << 0 << 3 << 0;
        // With a total of 0 there is nothing to divide by; the panel has to stay blank.
        QTest::newRow("total 0") << 5 << 0 << 0;
        QTest::newRow("both 0") << 0 << 0 << 0;
        // 150 * 4 / 3 is 200, which has to end at the panel's 150 columns.
        QTest::newRow("current above total, up to the edge") << 4 << 3 << 150;
        QTest::newRow("far above total") << 1000000 << 1 << 150;
    }
    void PaintsWidthTimesCurrentOverTotal() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, blue);
        ProgressPanel panel;
        panel.resize(ProgressPanel::kWidth, StatusBar::kHeight);
        // No ProgressChanged() is needed here, as the grab in ReadPanel paints from the counters
        // as they are then.
        ProgressCurrent = current;
        ProgressTotal = total;
        const Painted painted = ReadPanel(panel);
        QCOMPARE(painted.blueColumns, blue);
        QVERIFY(painted.contiguousFromLeft);
        QVERIFY(painted.wholeHeight);
    }

    void PanelIsWidthOneHundredFiftyAtTheBarsLeftEdge() {
        StatusBar bar;
        bar.resize(640, StatusBar::kHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.Progress()->width(), 150);
        QCOMPARE(bar.Progress()->x(), 0);
        QCOMPARE(bar.height(), 20);
        // A third of 150 is 50 columns, 0 to 49, so pixel 49 is the last blue one and 50 the first
        // that is not.
        ProgressCurrent = 1;
        ProgressTotal = 3;
        const QImage image = bar.grab().toImage();
        const QColor blue(0, 0, 255);
        QCOMPARE(QColor(image.pixel(0, 10)), blue);
        QCOMPARE(QColor(image.pixel(49, 10)), blue);
        QVERIFY(QColor(image.pixel(50, 10)) != blue);
    }

    void MessagePanelTakesWholeTexts() {
        StatusBar bar;
        bar.SetMessage(QStringLiteral("/a/b"));
        QCOMPARE(bar.Message(), QStringLiteral("/a/b"));
        bar.SetMessage(QString());
        QCOMPARE(bar.Message(), QString());
    }

    // Many counter changes in a burst paint a few times, the last state is painted soon
    // after, and the end of a phase is painted at once.
    void RepaintsAreThrottledButTheLastStateIsPainted() {
        StatusBar bar;
        bar.resize(640, StatusBar::kHeight);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Lets the paints caused by showing the window pass before counting starts.
        QTest::qWait(2 * StatusBar::kRepaintIntervalMs);
        PaintCounter counter;
        bar.Progress()->installEventFilter(&counter);

        ProgressTotal = 100000;
        QElapsedTimer burst;
        burst.start();
        for (int i = 1; i <= 100000; ++i) {
            ProgressCurrent = i;
            bar.ProgressChanged();
        }
        const qint64 took = burst.elapsed();
        QVERIFY(counter.paints >= 1);
        // One paint for each full interval plus two to spare: a burst of three and a half
        // intervals may paint at most 5 times.
        QVERIFY2(counter.paints <= 2 + took / StatusBar::kRepaintIntervalMs,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(took)));
        const int before = counter.paints;
        QTRY_VERIFY(counter.paints > before);  // the pending repaint shows 100000 of 100000

        const int beforeEnd = counter.paints;
        // Current back at 0 marks the end of a phase, even with the total still at 100000.
        ProgressCurrent = 0;
        bar.ProgressChanged();
        // No events run between the call and this check, so the paint must happen inside
        // ProgressChanged() and not from a timer.
        QCOMPARE(counter.paints, beforeEnd + 1);
    }
};

}  // namespace kelvane

QTEST_MAIN(kelvane::StatusBarTest)
#include "status_bar_test.moc"
