#include "ui/text_strip.h"

#include <QPainter>

namespace kelvane {

TextStrip::TextStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long text never widens
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, [this] { SetText(waiting_); });
}

void TextStrip::SetText(const QString& text) {
    pending_.stop();
    waiting_.clear();
    sinceShown_.start();
    if (text != text_) {
        text_ = text;
        update();
    }
}

void TextStrip::SetTextSoon(const QString& text) {
    const qint64 since = sinceShown_.isValid() ? sinceShown_.elapsed() : kRefreshIntervalMs;
    if (!pending_.isActive() && since >= kRefreshIntervalMs) {
        SetText(text);
        return;
    }
    waiting_ = text;
    if (!pending_.isActive()) {
        pending_.start(static_cast<int>(kRefreshIntervalMs - since));
    }
}

void TextStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(4, 0, -4, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace kelvane
