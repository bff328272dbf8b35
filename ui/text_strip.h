// A one-line text strip: SelectDirShow above the result list (the search root, the folder
// being walked, the row count) and the message panel of the status bar.
#pragma once

#include <QString>
#include <QWidget>

#include "ui/refresh_policy.h"

namespace kelvane {

// Paints its text itself: a new text repaints the strip and nothing else (no layout pass),
// which matters when a run changes it hundreds of times a second. A text wider than the strip
// is elided in the middle (a path keeps its start and its end), and the whole text is then
// the strip's tooltip.
// Thread: main thread.
class TextStrip final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshIntervalMs = kStatusTextMs;

    explicit TextStrip(QWidget* parent = nullptr);

    // Shows `text` now (and drops a text waiting to be shown).
    void SetText(const QString& text);
    // Shows `text` at most kRefreshIntervalMs after the last text was shown; a newer text
    // replaces one still waiting.
    void SetTextSoon(const QString& text);
    // The text shown.
    const QString& Text() const { return text_; }
    // The text as painted: elided in the middle to the strip's width.
    QString ShownText() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QRect TextRect() const;

    QString text_;
    QString waiting_;
    RefreshGate gate_;
};

}  // namespace kelvane
