#include "ui/status_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "engine/progress.h"

namespace kelvane {

ProgressPanel::ProgressPanel(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ProgressPanel::BarEnd(int current, int total) {
    if (current == 0 || total == 0) {
        return 0;
    }
    // The product is taken in 64 bits so that no count can overflow it; for every count a
    // tree or a list can reach it is the 32-bit result, and painting clips the rest.
    const std::int64_t end = static_cast<std::int64_t>(kWidth) * current / total;
    return static_cast<int>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
}

void ProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, palette().color(QPalette::Button));
    const int end = BarEnd(ProgressCurrent, ProgressTotal);
    if (end > r.left()) {
        // From the panel's left edge to x = end; past the panel the painter clips it.
        painter.fillRect(QRect(QPoint(r.left(), r.top()), QPoint(end - 1, r.bottom())),
                         QColor(0, 0, 255));
    }
}

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent),
      progress_(new ProgressPanel(this)),
      message_(new TextStrip(this)),
      list_(new QLabel(this)),
      counts_(new QLabel(this)),
      gate_([this] { RepaintProgressNow(); }) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    // Pointer movement over the bar keeps the message panel's text (no hint handler here).
    setAttribute(Qt::WA_NoMousePropagation);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(progress_);
    counts_->setObjectName(QStringLiteral("ProgressCounts"));
    counts_->setContentsMargins(2, 0, 2, 0);
    counts_->hide();
    layout->addWidget(counts_);
    layout->addWidget(message_, 1);
    list_->setObjectName(QStringLiteral("ListText"));
    list_->setContentsMargins(4, 0, 4, 0);
    list_->hide();
    layout->addWidget(list_);
}

void StatusBar::SetListText(const QString& text) {
    list_->setText(text);
    list_->setVisible(!text.isEmpty());
}

QString StatusBar::ListText() const {
    return list_->text();
}

void StatusBar::SetMessage(const QString& text) {
    message_->SetText(text);
}

void StatusBar::SetMessageSoon(const QString& text) {
    message_->SetTextSoon(text);
}

QString StatusBar::Message() const {
    return message_->Text();
}

void StatusBar::ProgressChanged() {
    if (ProgressCurrent == 0 || ProgressTotal == 0) {
        RepaintProgressNow();  // the end of a phase is always shown at once
        return;
    }
    gate_.Changed(kRepaintIntervalMs);  // the repaint reads the newest counters
}

void StatusBar::RepaintProgressNow() {
    gate_.Shown();
    if (!counts_->isHidden()) {
        counts_->setText(QStringLiteral("%1 / %2").arg(ProgressCurrent).arg(ProgressTotal));
    }
    progress_->repaint();
}

void StatusBar::ShowCounts(bool shown) {
    counts_->setVisible(shown);
    counts_->setText(QString());
    if (shown) {
        RepaintProgressNow();
    }
}

QString StatusBar::CountText() const {
    return counts_->isHidden() ? QString() : counts_->text();
}

}  // namespace kelvane
