// The program's entry: the application, its five windows and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/directory.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "storage/settings.h"
#include "ui/about_box.h"
#include "ui/command_line.h"
#include "ui/dir_select.h"
#include "ui/file_info_dialog.h"
#include "ui/japanese_ui.h"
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
            ShowException(QStringLiteral("不明なエラー"));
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
    switch (ProgramActionFor(CommandLineArguments(argc, argv))) {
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

// What is left once Qt has taken its own options out of the arguments, as the bytes the
// program's paths are made of (Windows: UTF-8).
std::vector<std::string> RemainingArguments() {
    std::vector<std::string> remaining;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
#ifdef _WIN32
        remaining.push_back(arguments[i].toStdString());
#else
        remaining.push_back(arguments[i].toLocal8Bit().toStdString());
#endif
    }
    return remaining;
}

// SIGTERM, SIGINT and SIGHUP close the window the way 終了 does, from the message loop (the
// signal handler only writes to a pipe). Nobody can answer a box then: a failed save goes to
// stderr, and the program ends with status 1.
void EndSessionOnSignals(int readEnd, TMainForm& mainForm) {
#ifdef _WIN32
    // A window program has no console whose events could come, and Qt watches only sockets.
    // Windows asks a program to end with the session by WM_QUERYENDSESSION, which Qt passes
    // on as commitDataRequest: the window saves as 終了 does; Windows then ends the process.
    static_cast<void>(readEnd);
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &mainForm,
        [&mainForm](QSessionManager&) { mainForm.SessionEnd(); }, Qt::DirectConnection);
#else
    if (readEnd < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, &mainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, &mainForm,
                     [readEnd, notifier, &mainForm] {
                         if (!DrainEndSignals(readEnd)) {
                             return;
                         }
                         notifier->setEnabled(false);  // a second signal finds the work done
                         const bool saved = mainForm.SessionEnd();
                         // Leaves every loop, those of open modal dialogs included.
                         QApplication::exit(saved ? 0 : 1);
                     });
#endif
}

int Run(int argc, char** argv) {
    if (const auto status = AnswerCommandLine(argc, argv)) {
        return *status;
    }
    int signalError = 0;
    const int signalPipe = CatchEndSignals(signalError);
    if (signalPipe < 0) {
        std::fprintf(stderr, "kelvane: %s\n", ErrorText(signalError).c_str());
    }
    KelvaneApplication app(argc, argv);
    QApplication::setApplicationName(kBoxCaption);
    QApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    // The desktop entry's name: Wayland desktops find the entry, and its icon, by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelvane.kelvane"));
    QApplication::setWindowIcon(ProgramIcon());
    const std::vector<std::string> remaining = RemainingArguments();
    const StartArguments start = StartArgumentsFor(remaining);
    if (!start.valid) {
        std::fputs(UnknownArgumentsMessage(remaining).c_str(), stderr);
        return 2;
    }
    UseJapaneseFont();
    LoadQtJapanese(app);
    int status = 0;
    try {
        RealDirectoryLister lister;
        SystemTrash trash;
        SystemShellOpener opener;
        TMainForm mainForm(ProgramPath(), MainFormServices{lister, trash, opener});
        TAboutBox aboutBox;
        TFileInfoDialog fileInfoDialog;
        TPriSettingForm priSettingForm;
        TDirSelectDialog dirSelectDialog;
        mainForm.SetDialogs(&aboutBox, &fileInfoDialog, &priSettingForm, &dirSelectDialog);
        mainForm.show();
        if (!start.folder.empty()) {
            mainForm.StartIn(AbsoluteFolder(start.folder, CurrentDirectory()));
        }
        EndSessionOnSignals(signalPipe, mainForm);
        ScheduleScreenshot(mainForm);
        status = QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("不明なエラー"));
    }
    return status;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    return kelvane::Run(argc, argv);
}
