#include "tests/ui/ui_test_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvane::test {

// The folder is made on the first call and the path kept for the rest of the process. Nothing here
// empties it, so files of an earlier run may still be there.
const std::string& TestWorkDir() {
    static const std::string dir = [] {
        const std::string path = std::string(KELVANE_TEST_WORK_DIR) + "/ui-work";
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

// The variables change for the whole process, replacing values already set, so this belongs before
// any code that looks up these folders.
TemporaryXdgFolders::TemporaryXdgFolders() {
    setenv("XDG_DATA_HOME", base_.Folder("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", base_.Folder("config").c_str(), 1);
    setenv("XDG_STATE_HOME", base_.Folder("state").c_str(), 1);
}

// Looks the variable up on each call, so it follows a later change; XDG_DATA_HOME must be set.
std::string TrashFilesDir() {
    return std::string(getenv("XDG_DATA_HOME")) + "/Trash/files";
}

// Logs the path and decides whether the move may go on. A refused path is logged as well, and
// `refused` must hold it in exactly the spelling the caller uses.
bool RecordingTrash::Admit(const std::string& path) {
    if (delay.count() > 0) {
        // Sleeps before taking the lock, so a test can read Calls() or CallCount() while a slow
        // move is under way.
        std::this_thread::sleep_for(delay);
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(path);
    return refused.count(path) == 0;
}

TrashResult RecordingTrash::MoveToTrash(const std::string& path) {
    if (!Admit(path)) {
        return {false, "refused by the test"};
    }
    // Without `inner` the move reports success but the file stays on disk; tests that look at the
    // disk have to set one.
    return inner != nullptr ? inner->MoveToTrash(path) : TrashResult{true, {}};
}

TrashResult RecordingTrash::MoveToTrashBelow(const std::string& path,
                                             const std::string& searchRoot) {
    if (!Admit(path)) {
        return {false, "refused by the test"};
    }
    return inner != nullptr ? inner->MoveToTrashBelow(path, searchRoot) : TrashResult{true, {}};
}

TrashResult RecordingTrash::MoveEntryToTrash(int parentFd, const std::string& name,
                                             const std::string& originalPath,
                                             const std::string& searchRoot) {
    // The full original path is checked, not `name`, so one entry in `refused` stops a file
    // whichever move method is used.
    if (!Admit(originalPath)) {
        return {false, "refused by the test"};
    }
    return inner != nullptr ? inner->MoveEntryToTrash(parentFd, name, originalPath, searchRoot)
                            : TrashResult{true, {}};
}

TrashResult RecordingTrash::MoveCheckedEntryToTrash(int parentFd, const std::string& name,
                                                    const std::string& originalPath,
                                                    const std::string& searchRoot,
                                                    const MovedCheck& check) {
    if (!Admit(originalPath)) {
        return {false, "refused by the test"};
    }
    // `check` is run by `inner` if at all; without one it is never called.
    return inner != nullptr
               ? inner->MoveCheckedEntryToTrash(parentFd, name, originalPath, searchRoot, check)
               : TrashResult{true, {}};
}

// The batch calls go past Admit: they are not logged, delayed or refused, so `inner` may prepare a
// path whose move is refused later.
void RecordingTrash::PrepareBatch(const std::vector<std::string>& paths,
                                  const std::string& searchRoot) {
    if (inner != nullptr) {
        inner->PrepareBatch(paths, searchRoot);
    }
}

void RecordingTrash::DiscardBatch() {
    if (inner != nullptr) {
        inner->DiscardBatch();
    }
}

std::vector<TrashRecord> RecordingTrash::PreparedRecords() {
    return inner != nullptr ? inner->PreparedRecords() : std::vector<TrashRecord>{};
}

void RecordingTrash::WatchReservations(std::function<void(const TrashRecord& reserved)> watch) {
    // Without `inner` the watcher is dropped and never called.
    if (inner != nullptr) {
        inner->WatchReservations(std::move(watch));
    }
}

// Returns a copy made under the lock, so the caller can go through it while a worker adds more.
std::vector<std::string> RecordingTrash::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t RecordingTrash::CallCount() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
}

// Two folders with three files each give eight entries, from D0/file0.txt to D1/empty.log.
std::unique_ptr<ScriptedFs> SlowTree(const std::string& root, int folders, int filesPerFolder,
                                     std::chrono::microseconds delay) {
    std::ostringstream script;
    for (int f = 0; f < folders; ++f) {
        for (int i = 0; i < filesPerFolder; ++i) {
            script << "D" << f << "/file" << i << ".txt:10 ; ";
        }
        script << "D" << f << "/empty.log:0 ; ";
    }
    auto fs = std::make_unique<ScriptedFs>(root, script.str());
    // The root's own entries come at once: the search lists the root twice (it counts its
    // entries first), and the walk below it is what the tests stop.
    fs->onEntry = [root, delay](const std::string& folder, const std::string&) {
        if (folder != root) {
            std::this_thread::sleep_for(delay);
        }
    };
    return fs;
}

// Passing `dir` lets a window start on a program folder that already has content; otherwise it
// gets a new one under `home`.
WindowUnderTest::WindowUnderTest(const DirectoryLister* lister, const std::string& dir) {
    programDir = dir.empty() ? home.Folder("bin") : dir;
    const DirectoryLister& used = lister != nullptr ? *lister : realLister;
    form =
        std::make_unique<TMainForm>(programDir + "/kelvane", MainFormServices{used, trash, opener});
}

WindowUnderTest::~WindowUnderTest() {
    // The form goes first, while the trash and opener it was given still exist; boxes that outlast
    // it are closed after.
    form.reset();
    CloseMessageBoxes();
}

// Fills the list without running a search. The result is what MakeAndRecord made of the rows, the
// same values that were appended.
std::vector<DeleteCandidate> ListAsSearched(TMainForm& form, const std::string& root,
                                            const std::vector<DeleteCandidate>& rows) {
    std::vector<DeleteCandidate> listed = MakeAndRecord(rows);
    form.Rows().SetSearchRoot(RootNow(root));
    form.Rows().Append(listed);
    return listed;
}

// Runs the event loop while it waits; false means the time ran out. Message boxes may still be
// open and row marks still pending afterwards.
bool WaitUntilIdle(TMainForm& form, int timeoutMs) {
    return QTest::qWaitFor([&] { return !form.WorkerRunning(); }, timeoutMs);
}

QList<QMessageBox*> MessageBoxes(const QString& name) {
    QList<QMessageBox*> found;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // A closed box can linger until its deletion, so only visible ones count.
        if (box != nullptr && box->objectName() == name && box->isVisible()) {
            found.push_back(box);
        }
    }
    return found;
}

void CloseMessageBoxes() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            box->close();
        }
    }
    QApplication::processEvents();
    // processEvents() leaves deferred deletions waiting, so they are delivered here explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A missing file reads as an empty string, just like an empty one; Exists tells them apart.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace kelvane::test
