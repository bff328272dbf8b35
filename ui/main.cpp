// The program's entry: the application, its five windows and the message loop.
#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "ui/about_box.h"
#include "ui/dir_select.h"
#include "ui/file_info.h"
#include "ui/main_form.h"
#include "ui/message_box.h"
#include "ui/pri_set.h"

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

int Run(int argc, char** argv) {
    KelvaneApplication app(argc, argv);
    QApplication::setApplicationName(kBoxCaption);
    try {
        RealDirectoryLister lister;
        FreedesktopTrash trash;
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
