// The window's search and sort speed, offscreen:
//
//   kelvane-window-bench ROOT [SORT_ROWS [DELETE_ROWS]]
//
// Runs one search of ROOT in the main window (the real file system, the real worker and
// steps) and prints the time from the Search command to the last step, the rows listed, and
// the longest time the main thread's event loop was blocked meanwhile (a 1 ms heartbeat
// timer's longest gap). On the search's rows it times the marks of the rows Delete would leave
// (after the search, and after the check box of the ticked folder row nearest the root is
// cleared and set again). Then fills the list with SORT_ROWS synthetic rows (1,000,000 by
// default; 0 skips this) and times a header click on each column until the sorted order is
// in the list (wall and main-thread processor time, the longest stall), and with the view's
// relayout and repaint (the size and time columns too), then on the same rows Ctrl+A, Space
// twice (all ticked, all unticked), the filter line, 理由で選択 and a sort with that selection
// held. Last it
// fills the list with DELETE_ROWS synthetic rows (100,000 by default; 0 skips this) and runs a
// deletion of them into a trash that accepts everything without touching the disk. Output:
// one "key=value" a line.
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/made_rows.h"
#include "platform/directory.h"
#include "platform/shell_open.h"
#include "platform/trash.h"
#include "ui/del_list_model.h"
#include "ui/del_list_view.h"
#include "ui/main_form.h"

namespace kelvane {
namespace {

// Accepts every target without touching the disk: what the window and the run cost.
class NoTrash final : public Trash {
  public:
    TrashResult MoveToTrash(const std::string&) override { return {true, {}}; }
};

class NoOpener final : public ShellOpener {
  public:
    bool Open(const std::string&) override { return false; }
};

// The longest gap between two ticks of a fast timer on the main thread.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setInterval(1);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        longestMs_ = 0;
        clock_.start();
        since_.start();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double LongestMs() const { return longestMs_; }
    // When the longest gap ended, in milliseconds from Start.
    double LongestAtMs() const { return longestAtMs_; }

  private:
    void Tick() {
        const double ms = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
        clock_.start();
        if (ms > longestMs_) {
            longestMs_ = ms;
            longestAtMs_ = static_cast<double>(since_.nsecsElapsed()) / 1e6;
        }
    }
    QTimer timer_;
    QElapsedTimer clock_;
    QElapsedTimer since_;
    double longestMs_ = 0;
    double longestAtMs_ = 0;
};

// The main thread's processor time: what a sort costs whatever else the machine runs.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void CloseBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            box->close();
        }
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            box->close();
        }
    }
}

// Rows like a big search's below `root`: many folders, Japanese names, all four reasons, some
// unticked.
std::vector<DeleteCandidate> SyntheticRows(std::size_t count, const std::string& root = "/data") {
    std::mt19937 random(12345);
    std::vector<DeleteCandidate> rows;
    rows.reserve(count);
    char buffer[128];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "/dir%04u/サブ%02u/",
                      static_cast<unsigned>(random() % 5000), static_cast<unsigned>(random() % 40));
        std::string folder = root + buffer;
        std::string name;
        DeleteReason reason = DeleteReason::EmptyDirectory;
        const unsigned kind = random() % 10;
        if (kind == 0) {
            folder += "空/";
        } else {
            std::snprintf(buffer, sizeof buffer, "ファイル%05u.txt",
                          static_cast<unsigned>(random() % 100000));
            name = buffer;
            reason = kind < 6 ? DeleteReason::ZeroSizeFile
                              : (kind < 9 ? DeleteReason::LoneFile : DeleteReason::ForcedTarget);
        }
        const bool checked = random() % 8 != 0;
        rows.emplace_back(checked, name, folder, reason);
    }
    return rows;
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvane-window-bench ROOT [SORT_ROWS [DELETE_ROWS]]\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::size_t sortRows = argc > 2 ? std::stoul(argv[2]) : 1000000;
    const std::size_t deleteRows = argc > 3 ? std::stoul(argv[3]) : 100000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // The window's files go to a scratch folder, never beside the benchmark.
    std::string scratch = std::filesystem::temp_directory_path().string() + "/kelvane-bench-XXXXXX";
    if (mkdtemp(scratch.data()) == nullptr) {
        return 1;
    }
    // The journal of the last deletion and its lock too: the user's own stay untouched, and
    // a deletion the user runs meanwhile does not refuse the benchmark's.
    setenv("XDG_STATE_HOME", (scratch + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch + "/data-home").c_str(), 1);
    RealDirectoryLister lister;
    NoTrash trash;
    NoOpener opener;
    int result = 0;
    {
        // The deletion step's rows go to a trash that touches nothing.
        TMainForm form(scratch + "/kelvane", MainFormServices{lister, trash, opener});
        form.SetSearchRoot(root);
        form.resize(900, 700);
        form.show();
        QApplication::processEvents();

        Heartbeat heartbeat;
        // Runs the command and the event loop until its worker has finished; prints the time,
        // the main thread's processor time and the longest stall under `name`.
        const auto timeRun = [&](const char* name, auto command) {
            heartbeat.Start();
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = ThreadCpuMs();
            command();
            while (form.WorkerRunning()) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            const double mainCpuMs = ThreadCpuMs() - cpuBefore;
            QApplication::processEvents();  // the view's last relayout and paint
            heartbeat.Stop();
            std::printf(
                "%s_seconds=%.3f\n%s_main_thread_cpu_ms=%.0f\n%s_longest_stall_ms=%.1f\n"
                "%s_longest_stall_ended_at_ms=%.0f\n",
                name, seconds, name, mainCpuMs, name, heartbeat.LongestMs(), name,
                heartbeat.LongestAtMs());
            CloseBoxes();
        };

        timeRun("search", [&] { form.SearchClick(); });
        std::printf("search_rows=%zu\n", form.Rows().size());

        // On the search's rows: the marks of the rows Delete would leave, computed after the
        // search, then after a folder row's check box is cleared and set again by hand, each
        // until the marks are in; the time, the main thread's processor time, the longest stall.
        auto* model = qobject_cast<DelListModel*>(
            form.findChild<DelListView*>(QStringLiteral("DelList"))->model());
        // Besides the longest stall (which on a loaded machine also counts the time the main
        // thread waited for a core), the longest processor time the main thread spent in one
        // piece: the change itself or one turn of the event loop.
        const auto timeMarks = [&](const char* name, auto change) {
            heartbeat.Start();
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = ThreadCpuMs();
            change();
            double longestSlice = ThreadCpuMs() - cpuBefore;
            while (model->MarksPending() || form.WorkerRunning()) {
                const double before = ThreadCpuMs();
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                longestSlice = std::max(longestSlice, ThreadCpuMs() - before);
            }
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double mainCpuMs = ThreadCpuMs() - cpuBefore;
            const double before = ThreadCpuMs();
            QApplication::processEvents();
            longestSlice = std::max(longestSlice, ThreadCpuMs() - before);
            heartbeat.Stop();
            std::printf(
                "%s_ms=%.0f\n%s_main_thread_cpu_ms=%.0f\n%s_longest_stall_ms=%.1f\n"
                "%s_longest_main_thread_piece_ms=%.1f\n%s_spared_rows=%zu\n",
                name, ms, name, mainCpuMs, name, heartbeat.LongestMs(), name, longestSlice, name,
                model->Spared().Count());
        };
        // The copy of the rows the marks are computed from, which the main thread makes.
        const auto timeCopy = [&](const char* name) {
            const double before = ThreadCpuMs();
            const std::vector<DeleteCandidate> copy = form.Rows().Rows();
            std::printf("copy_%s_rows_main_thread_cpu_ms=%.1f\n", name, ThreadCpuMs() - before);
        };
        timeMarks("marks_after_search", [] {});
        timeCopy("search");
        // The ticked folder row nearest the root: the one that spares most when unticked.
        int folderRow = -1;
        std::size_t shortest = SIZE_MAX;
        for (int r = 0; r < model->rowCount(); ++r) {
            const DeleteCandidate* row = model->RowAt(r);
            if (row->IsDirectory() && row->Checked() && row->Folder().size() < shortest) {
                shortest = row->Folder().size();
                folderRow = r;
            }
        }
        if (folderRow >= 0) {
            for (const bool checked : {false, true}) {
                timeMarks(checked ? "tick_folder" : "untick_folder", [&] {
                    model->setData(model->index(folderRow, 0),
                                   checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                });
            }
        }

        if (sortRows > 0) {
            form.Rows().Clear();
            form.Rows().Append(SyntheticRows(sortRows));
            QApplication::processEvents();
            std::printf("sort_rows=%zu\n", form.Rows().size());
            // One in eight of them unticked: the marks of the rows Delete would leave, then
            // after one more row's check box is cleared and set again.
            timeCopy("synthetic");
            timeMarks("marks_synthetic", [] {});
            for (const bool checked : {false, true}) {
                timeMarks(checked ? "tick_synthetic" : "untick_synthetic", [&] {
                    model->setData(model->index(0, 0), checked ? Qt::Checked : Qt::Unchecked,
                                   Qt::CheckStateRole);
                });
            }
            const char* names[] = {"name", "folder", "reason", "size", "modified"};
            for (ListColumn column : {ListColumn::Name, ListColumn::Folder, ListColumn::Reason,
                                      ListColumn::Size, ListColumn::Modified}) {
                const char* name = names[ColumnPlace(column)];
                // A big list is sorted on a thread of its own: the click returns at once and
                // the order is put in from the event loop; the time runs until it is in.
                heartbeat.Start();
                QElapsedTimer sortClock;
                sortClock.start();
                const double cpuBefore = ThreadCpuMs();
                form.DelListColumnClick(column);
                while (form.WorkerRunning()) {
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                const double sortMs = static_cast<double>(sortClock.nsecsElapsed()) / 1e6;
                const double sortCpuMs = ThreadCpuMs() - cpuBefore;
                QApplication::processEvents();
                QApplication::processEvents();
                const double shownMs = static_cast<double>(sortClock.nsecsElapsed()) / 1e6;
                heartbeat.Stop();
                std::printf(
                    "sort_%s_ms=%.0f\nsort_%s_main_thread_cpu_ms=%.0f\nsort_%s_shown_ms=%.0f\n"
                    "sort_%s_longest_stall_ms=%.1f\n",
                    name, sortMs, name, sortCpuMs, name, shownMs, name, heartbeat.LongestMs());
            }
            // Ctrl+A and Space twice (every row ticked, then every row unticked), then the
            // filter line: each until the view has shown it.
            auto* list = form.findChild<DelListView*>(QStringLiteral("DelList"));
            list->setFocus();
            const auto timed = [&](const char* name, auto action) {
                QElapsedTimer clock;
                clock.start();
                action();
                QApplication::processEvents();
                std::printf("%s_ms=%.0f\n", name, static_cast<double>(clock.nsecsElapsed()) / 1e6);
            };
            const auto key = [&](int code, Qt::KeyboardModifiers modifiers) {
                QKeyEvent press(QEvent::KeyPress, code, modifiers);
                QApplication::sendEvent(list, &press);
            };
            timed("select_all", [&] { key(Qt::Key_A, Qt::ControlModifier); });
            timed("space_tick_all", [&] { key(Qt::Key_Space, Qt::NoModifier); });
            timed("space_untick_all", [&] { key(Qt::Key_Space, Qt::NoModifier); });
            timed("filter", [&] {
                form.FilterLine()->setText(QStringLiteral("DIR12"));
                form.FilterChanged();
            });
            std::printf("filter_shown=%d\n", list->model()->rowCount());
            timed("filter_cleared", [&] {
                form.FilterLine()->clear();
                form.FilterChanged();
            });
            // A selection of scattered rows (every lone file) through a sort.
            timed("select_reason", [&] { form.SelectReasonClick(DeleteReason::LoneFile); });
            timed("sort_with_selection", [&] {
                form.DelListColumnClick(ListColumn::Name);
                while (form.WorkerRunning()) {
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
            });
        }

        if (deleteRows > 0) {
            // Rows like a search's, made on disk in the scratch folder and recorded as a search
            // records them, sent to a trash that accepts them without touching the disk: what
            // the window and the run cost per target, the re-check of each included.
            form.Rows().Clear();
            const std::string made = scratch + "/data";
            std::filesystem::create_directories(made);
            form.Rows().SetSearchRoot(bench::RootNow(made));
            form.Rows().Append(bench::MakeAndRecord(SyntheticRows(deleteRows, made)));
            QApplication::processEvents();
            std::printf("delete_rows=%zu\n", form.Rows().size());
            timeRun("delete", [&] { form.DeleteClick(); });
            std::printf("delete_rows_left=%zu\n", form.Rows().size());
        }

        form.Rows().Clear();
        if (!form.close()) {
            result = 1;
        }
        CloseBoxes();
    }
    std::filesystem::remove_all(scratch);
    return result;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    return kelvane::Run(argc, argv);
}
