#include "ui/text_strip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <utility>

#include "ui/shown_text.h"

namespace kelvane {

TextStrip::TextStrip(QWidget* parent)
    : QWidget(parent), gate_([this] {
          // SetText clears waiting_: hand it over by value, not by reference.
          const QString text = std::exchange(waiting_, QString());
          SetText(text);
      }) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long text never widens
}

void TextStrip::SetText(const QString& text) {
    gate_.Shown();
    waiting_.clear();
    if (text != text_) {
        text_ = text;
        update();
    }
}

void TextStrip::SetTextSoon(const QString& text) {
    waiting_ = text;
    gate_.Changed(kRefreshIntervalMs);  // shows waiting_, now or once the interval has passed
}

QRect TextStrip::TextRect() const {
    return rect().adjusted(4, 0, -4, 0);
}

QString TextStrip::ShownText() const {
    return ElidedToFit(fontMetrics(), text_, TextRect().width());
}

bool TextStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text, only when the strip shows part of it.
        auto* help = static_cast<QHelpEvent*>(event);
        if (ShownText() != text_) {
            QToolTip::showText(help->globalPos(), text_, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void TextStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownText());
}

}  // namespace kelvane
