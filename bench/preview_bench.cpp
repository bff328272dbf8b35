// The deletion preview (削除の確認) of many ticked rows, offscreen:
//
//   kelvane-preview-bench FOLDER [ROWS]
//
// Makes ROWS empty files (100,000 by default) in folders of 200 below FOLDER (which must not
// exist yet; it is removed at the end), lists them as ticked rows, each a target, and every
// tenth folder as a ticked row too, spared by one unticked file in it (so the spared list is
// not empty), and opens the preview dialog on them. Prints the time from the command to the
// dialog shown, to the plan shown in it, and the longest time the main thread's event loop
// was blocked meanwhile (a 1 ms heartbeat timer's longest gap). Output: "key=value" lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/del_preview.h"

namespace kelvane {
namespace {

constexpr int kPerFolder = 200;

std::vector<DeleteCandidate> MakeRows(const std::string& root, int count) {
    std::vector<DeleteCandidate> rows;
    mkdir(root.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const int folderIndex = i / kPerFolder;
        const std::string folder = root + "/d" + std::to_string(folderIndex) + "/";
        if (i % kPerFolder == 0) {
            mkdir(folder.c_str(), 0755);
            if (folderIndex % 10 == 0) {
                rows.emplace_back(true, "", folder, DeleteReason::EmptyDirectory);
            }
        }
        const std::string name = "f" + std::to_string(i) + ".tmp";
        close(open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        const bool keep = folderIndex % 10 == 0 && i % kPerFolder == 1;
        rows.emplace_back(!keep, name, folder, DeleteReason::ZeroSizeFile);
    }
    return rows;
}

double Ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

int Run(const std::string& root, int count) {
    if (std::filesystem::exists(root)) {
        std::fprintf(stderr, "kelvane-preview-bench: %s exists already\n", root.c_str());
        return 2;
    }
    const std::vector<DeleteCandidate> rows = MakeRows(root, count);
    struct stat st {};
    stat(root.c_str(), &st);
    const SearchRootIdentity identity{root, st.st_dev, st.st_ino, true};

    // The command is given from an open window: its fonts and style are loaded already.
    QLabel window(QStringLiteral("検索結果 100,050 件"));
    window.show();
    QApplication::processEvents();

    QElapsedTimer beat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, Ms(beat));
        beat.start();
    });

    QElapsedTimer clock;
    beat.start();
    heartbeat.start();
    clock.start();
    // What PreviewClick does: a copy of the rows, then the dialog.
    auto* dialog = new TDelPreview(rows, identity, ProcessTrashEnvironment());
    dialog->show();
    QEventLoop shownLoop;
    QTimer::singleShot(0, &shownLoop, &QEventLoop::quit);
    shownLoop.exec();
    const double shownMs = Ms(clock);
    QEventLoop readyLoop;
    QObject::connect(dialog, &TDelPreview::PreviewShown, &readyLoop, &QEventLoop::quit);
    if (!dialog->Ready()) {
        readyLoop.exec();
    }
    // A few more turns of the loop, so the first paint of the filled lists counts.
    QEventLoop paintLoop;
    QTimer::singleShot(50, &paintLoop, &QEventLoop::quit);
    const double readyMs = Ms(clock);
    paintLoop.exec();
    heartbeat.stop();

    std::printf("rows=%zu\n", rows.size());
    std::printf("targets=%zu\n", dialog->Targets().size());
    std::printf("spared=%zu\n", dialog->Spared().size());
    std::printf("dialog_shown_ms=%.1f\n", shownMs);
    std::printf("plan_shown_ms=%.1f\n", readyMs);
    std::printf("longest_stall_ms=%.1f\n", longest);
    delete dialog;
    std::filesystem::remove_all(root);
    return 0;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kelvane-preview-bench FOLDER [ROWS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    return kelvane::Run(argv[1], argc > 2 ? std::atoi(argv[2]) : 100000);
}
