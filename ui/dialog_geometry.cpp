/*
 * Sets a dialog's pixel font and places windows by their outer frame within the screen's available
 * area, leaving them unmoved when no screen is found.
 */
#include "ui/dialog_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kelvane {

namespace {

QScreen* ScreenOf(QWidget* window) {
    QScreen* screen = window->screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

void UseDesignedFont(QWidget* dialog) {
    QFont font = dialog->font();
    font.setPixelSize(12);
    dialog->setFont(font);
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    window->move(area.left() + (area.width() - frame.width()) / 2,
                 area.top() + (area.height() - frame.height()) / 2);
}

void KeepOnScreen(QWidget* window) {
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. With an area from 0 to 1919 and a
    // 400-wide frame at 1700, left becomes min(1700, 1520) = 1520. The outer max keeps the left
    // edge visible when the frame is wider than the area.
    const int left =
        std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) {
        window->move(left, top);
    }
}

}  // namespace kelvane
