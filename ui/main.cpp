// The program's entry: the application, its five windows and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "storage/settings.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/dir_select.h"
#include "ui/file_info.h"
#include "ui/main_form.h"
#include "ui/message_box.h"
#include "ui/pri_set.h"
#include "ui/program_icon.h"

namespace kelvane {
namespace {

// The application's standard exception box, modal: the program stops until it is read.
void ShowException(const QString& text) {
    QMessageBox box(QMessageBox::Critical, kBoxCaption, StandardErrorText(text), QMessageBox::Ok);
    box.exec();
}

// An error that reaches the message loop from a handler is shown, and the program goes on.
class KelvaneApplication final : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            ShowException(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            ShowException(QStringLiteral("unknown error"));
        }
        return false;
    }
};

// With KELVANE_SCREENSHOT set to a file, the main window writes a picture of itself there once
// it has been shown and painted (scripts/start.sh uses it on machines without a display);
// with KELVANE_SCREENSHOT_EXIT=1 as well, the program then ends without saving anything.
void ScheduleScreenshot(QWidget& window) {
    const char* path = std::getenv("KELVANE_SCREENSHOT");
    if (path == nullptr || *path == '\0') {
        return;
    }
    const QString file = QString::fromLocal8Bit(path);
    const char* exitAfter = std::getenv("KELVANE_SCREENSHOT_EXIT");
    const bool quit = exitAfter != nullptr && std::string_view(exitAfter) == "1";
    QTimer::singleShot(1500, &window, [&window, file, quit] {
        // Written whole or not at all, so a script waiting for the file never reads half.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && window.grab().save(&out, "PNG")) {
            out.commit();
        }
        if (quit) {
            QApplication::exit(0);
        }
    });
}

// --help and --version, answered before Qt starts so that they need no display. Returns
// the exit status, or nothing when the window is to start.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
    std::string text;
    switch (ProgramActionFor(std::vector<std::string>(argv + 1, argv + argc))) {
        case ProgramAction::Run:
            return std::nullopt;
        case ProgramAction::Help:
            text = ProgramHelp(DeriveSettingsPaths(ProgramPath()));
            break;
        case ProgramAction::Version:
            text = ProgramVersion();
            break;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// What is left once Qt has taken its own options out of the arguments.
std::vector<std::string> RemainingArguments() {
    std::vector<std::string> remaining;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        remaining.push_back(arguments[i].toLocal8Bit().toStdString());
    }
    return remaining;
}

int Run(int argc, char** argv) {
    if (const auto status = AnswerCommandLine(argc, argv)) {
        return *status;
    }
    KelvaneApplication app(argc, argv);
    QApplication::setApplicationName(kBoxCaption);
    QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    // The desktop entry's name: Wayland desktops find the entry, and its icon, by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelvane.kelvane"));
    QApplication::setWindowIcon(ProgramIcon());
    if (const auto remaining = RemainingArguments(); !remaining.empty()) {
        std::fputs(UnknownArgumentsMessage(remaining).c_str(), stderr);
        return 2;
    }
    try {
        RealDirectoryLister lister;
        GioTrash trash;
        GioShellOpener opener;
        TMainForm mainForm(ProgramPath(), MainFormServices{lister, trash, opener});
        TAboutBox aboutBox;
        TFileInfoDialog fileInfoDialog;
        TPriSettingForm priSettingForm;
        TDirSelectDialog dirSelectDialog;
        mainForm.SetDialogs(&aboutBox, &fileInfoDialog, &priSettingForm, &dirSelectDialog);
        mainForm.show();
        ScheduleScreenshot(mainForm);
        QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("unknown error"));
    }
    return 0;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    return kelvane::Run(argc, argv);
}
