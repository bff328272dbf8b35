// What the window tests share: recording stand-ins for the shell and the trash, a slow file
// system, the temporary folders on the build's own file system, and the message boxes.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "tests/support/recorded_rows.h"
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

// Records the path of every item it is asked to move (from any thread), by whichever call.
// Passes each call on to `inner` when set (the same call: a checked move stays checked), else
// succeeds without touching the disk; refuses the paths in `refused`; waits `delay` first. The
// batch calls go to `inner` as they come.
class RecordingTrash final : public Trash {
  public:
    TrashResult MoveToTrash(const std::string& path) override;
    TrashResult MoveToTrashBelow(const std::string& path, const std::string& searchRoot) override;
    TrashResult MoveEntryToTrash(int parentFd, const std::string& name,
                                 const std::string& originalPath,
                                 const std::string& searchRoot) override;
    TrashResult MoveCheckedEntryToTrash(int parentFd, const std::string& name,
                                        const std::string& originalPath,
                                        const std::string& searchRoot,
                                        const MovedCheck& check) override;
    void PrepareBatch(const std::vector<std::string>& paths,
                      const std::string& searchRoot) override;
    void DiscardBatch() override;
    std::vector<TrashRecord> PreparedRecords() override;
    void WatchReservations(std::function<void(const TrashRecord& reserved)> watch) override;
    std::vector<std::string> Calls() const;
    std::size_t CallCount() const;

    Trash* inner = nullptr;
    std::set<std::string> refused;
    std::chrono::milliseconds delay{0};

  private:
    // Records `path`; false when the test refuses it.
    bool Admit(const std::string& path);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A scripted tree of `folders` folders of `filesPerFolder` non-empty files each, plus one
// empty file per folder, below `root`; every entry read in a folder below the root waits
// `delay`, so a search over it runs long enough to be stopped (the root's entries come at
// once).
std::unique_ptr<ScriptedFs> SlowTree(const std::string& root, int folders, int filesPerFolder,
                                     std::chrono::microseconds delay);

// A window set up as the program sets it up, its files in a temporary folder. Its deletions
// go the program's way: a row moves only while its entry is still the one recorded in it
// (rows made by hand get that from tests/support/recorded_rows.h).
struct WindowUnderTest {
    explicit WindowUnderTest(const DirectoryLister* lister = nullptr,
                             const std::string& programDir = {});
    ~WindowUnderTest();

    std::string ProgramDir() const { return programDir; }

    TempDir home{TestWorkDir()};
    std::string programDir;
    RealDirectoryLister realLister;
    RecordingTrash trash;
    RecordingOpener opener;
    std::unique_ptr<TMainForm> form;
};

// Fills the window's list with `rows` as a search of the folder `root` fills it: the entry each
// row names is made when missing (an empty file, or a folder for a directory row) and each
// row carries what a search records of it, so a deletion re-checks the rows as it re-checks a
// search's. Returns the rows as listed.
std::vector<DeleteCandidate> ListAsSearched(TMainForm& form, const std::string& root,
                                            const std::vector<DeleteCandidate>& rows);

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
