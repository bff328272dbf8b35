// What the window tests share: recording stand-ins for the shell and the trash, a slow file
// system, the temporary folders on the build's own file system, and the message boxes.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "tests/support/scripted_fs.h"
#include "tests/support/temp_dir.h"
#include "ui/japanese_ui.h"
#include "ui/main_form.h"
#include "ui/message_box.h"

namespace kelvane::test {

// The folder below which trash tests keep their trees (the build's file system; tmpfs keeps
// no trash).
const std::string& TestWorkDir();
// $XDG_DATA_HOME/Trash/files.
std::string TrashFilesDir();

class RecordingOpener final : public ShellOpener {
  public:
    bool Open(const std::string& path) override {
        opened.push_back(path);
        return launches;
    }
    std::vector<std::string> opened;
    bool launches = true;  // false: as if no application took the path
};

// Records every path it is given (from any thread). Passes it on to `inner` when set, else
// succeeds without touching the disk; refuses the paths in `refused`; waits `delay` first.
class RecordingTrash final : public Trash {
  public:
    TrashResult MoveToTrash(const std::string& path) override;
    std::vector<std::string> Calls() const;
    std::size_t CallCount() const;

    Trash* inner = nullptr;
    std::set<std::string> refused;
    std::chrono::milliseconds delay{0};

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A scripted tree of `folders` folders of `filesPerFolder` non-empty files each, plus one
// empty file per folder, below `root`; every entry read waits `delay`, so a search over it
// runs long enough to be stopped.
std::unique_ptr<ScriptedFs> SlowTree(const std::string& root, int folders, int filesPerFolder,
                                     std::chrono::microseconds delay);

// A window set up as the program sets it up, its files in a temporary folder.
struct WindowUnderTest {
    // `uncheckedRows` (see MainFormServices): most window tests make their own rows, with no
    // search behind them; the tests of the re-check before a move pass false.
    explicit WindowUnderTest(const DirectoryLister* lister = nullptr,
                             const std::string& programDir = {}, bool uncheckedRows = true);
    ~WindowUnderTest();

    std::string ProgramDir() const { return programDir; }

    TempDir home{TestWorkDir()};
    std::string programDir;
    RealDirectoryLister realLister;
    RecordingTrash trash;
    RecordingOpener opener;
    std::unique_ptr<TMainForm> form;
};

// Waits (serving the event loop) until no worker runs; false on time-out.
bool WaitUntilIdle(TMainForm& form, int timeoutMs = 20000);

// The visible message boxes named `name` (see ui/message_box.h), top-level or child.
QList<QMessageBox*> MessageBoxes(const QString& name);
// Closes every message box.
void CloseMessageBoxes();

// Writes a file with the given bytes, making its folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

}  // namespace kelvane::test

namespace kelvane::test {

// Temporary XDG_DATA_HOME and XDG_CONFIG_HOME for the whole test program, removed at its end.
class TemporaryXdgFolders {
  public:
    TemporaryXdgFolders();

  private:
    TempDir base_{TestWorkDir()};
};

}  // namespace kelvane::test

// The main of a window test: the XDG folders first (the trash, the settings and the journal
// of the last deletion use them), then the application, which must not quit when a tested window
// closes, in the program's font.
#define KELVANE_UI_TEST_MAIN(TestClass)                 \
    int main(int argc, char** argv) {                   \
        kelvane::test::TemporaryXdgFolders xdg;         \
        QApplication app(argc, argv);                   \
        QApplication::setQuitOnLastWindowClosed(false); \
        kelvane::UseJapaneseFont();                     \
        TestClass test;                                 \
        return QTest::qExec(&test, argc, argv);         \
    }
