// Runs a modal dialog in a test without ever hanging on it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace kelvane::test {

// Calls `run` (which shows a dialog modally and returns its result) while `act` runs as soon
// as the dialog's event loop spins. `act` must end the dialog; should it fail to, the dialog
// (found as the active modal widget) is rejected after a few seconds so the test goes on.
inline int RunModal(const std::function<int()>& run, const std::function<void()>& act) {
    QTimer::singleShot(0, act);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    guard.start(5000);
    return run();
}

inline int RunModal(QDialog& dialog, const std::function<void()>& act) {
    return RunModal([&dialog] { return dialog.exec(); }, act);
}

}  // namespace kelvane::test
