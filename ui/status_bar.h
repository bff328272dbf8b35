// The status bar of the main window: the progress panel and the message panel.
#pragma once

#include <QWidget>

class QLabel;

#include "ui/refresh_policy.h"
#include "ui/text_strip.h"

namespace kelvane {

// Panel 0: paints the bar of ProgressCurrent out of ProgressTotal. It reads the two counters
// each time it paints, so what it shows is always exact for the counters of that moment.
class ProgressPanel final : public QWidget {
    Q_OBJECT
  public:
    // The configured width W of the panel.
    static constexpr int kWidth = 150;

    explicit ProgressPanel(QWidget* parent = nullptr);

    // The right edge of the blue bar for two counters, measured from the panel's left edge:
    // W * current / total in signed 32-bit arithmetic (product first, truncating), or 0 when
    // either counter is 0 (current tested first; no division then). Not clamped: with current
    // above total the bar reaches past the panel, and painting stops at the panel's edge.
    static int BarEnd(int current, int total);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The whole bar: panel 0 (150 wide) at the left, then while a deletion runs its counts
// ("N / M"), panel 1 (the message text) filling the rest,
// and at the right, while there is one, the text about the rows the list shows (its filter).
// Repaints of the progress are throttled here, at the consumer: at most one every
// kRepaintInterval, always one when a phase ends (a counter back at 0), and a pending one
// always follows the last change.
class StatusBar final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 20;
    static constexpr int kRepaintIntervalMs = kProgressRepaintMs;

    explicit StatusBar(QWidget* parent = nullptr);

    ProgressPanel* Progress() const { return progress_; }
    // Panel 1: every writer replaces the whole text. SetMessageSoon shows it within
    // TextStrip::kRefreshIntervalMs (a newer text replaces one still waiting).
    void SetMessage(const QString& text);
    void SetMessageSoon(const QString& text);
    QString Message() const;
    // The text about the rows shown; the empty text hides its panel.
    void SetListText(const QString& text);
    QString ListText() const;

    // Whether "N / M" (ProgressCurrent of ProgressTotal) stands beside the bar.
    void ShowCounts(bool shown);
    QString CountText() const;

    // ProgressTotal or ProgressCurrent changed.
    void ProgressChanged();
    // Paints the progress now, whatever the throttle says.
    void RepaintProgressNow();

  private:
    ProgressPanel* progress_;
    TextStrip* message_;
    QLabel* list_;
    QLabel* counts_;
    RefreshGate gate_;
};

}  // namespace kelvane
