// kelvane-scan.exe as a process under wine: the rows of a tree with Japanese names on both
// drives, and a deletion to the Recycle Bin undone again.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <sstream>

#include "platform/files.h"
#include "platform/win/wide_path.h"
#include "storage/deletion_journal.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

#ifndef KELVANE_SCAN
#error "KELVANE_SCAN must name the kelvane-scan program"
#endif

namespace kelvane {
namespace {

using test::TempDir;
using test::TestPlace;

struct Outcome {
    DWORD status = 1;
    std::string out;
    std::string err;
};

std::wstring Quoted(const std::string& arg) {
    return L"\"" + win::WidenText(arg) + L"\"";
}

// Runs the program with `args`, its journal in `appData`; gives its exit status and output.
// The output goes to files of each run's own beside the journal's folder, read once the run has
// ended: a process the run started (wine's own services, its debugger after a fault) may keep
// them open after it, so a pipe would not end. A run that does not end fails the case and is
// ended, instead of holding up the whole suite.
Outcome Scan(const std::vector<std::string>& args, const std::string& appData) {
    std::wstring command = Quoted(std::string("Z:") + KELVANE_SCAN);
    for (const std::string& arg : args) {
        command += L" " + Quoted(arg);
    }
    SetEnvironmentVariableW(L"APPDATA", win::Widen(appData).c_str());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    static int runs = 0;
    const std::string run = appData + "/run-" + std::to_string(++runs);
    const std::string outPath = run + "-out.txt";
    const std::string errPath = run + "-err.txt";
    Outcome outcome;
    const auto create = [&](const std::string& path) {
        return win::Handle(CreateFileW(win::SystemPath(path).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    win::Handle out = create(outPath);
    win::Handle err = create(errPath);
    if (!out.Valid() || !err.Valid()) {
        ADD_FAILURE() << "cannot make " << run;
        return outcome;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    out.Reset();
    err.Reset();
    if (!started) {
        ADD_FAILURE() << "cannot start " << KELVANE_SCAN;
        return outcome;
    }
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "kelvane-scan did not end";
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &outcome.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    outcome.out = test::ReadBytes(outPath);
    outcome.err = test::ReadBytes(errPath);
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class ScanWin : public testing::TestWithParam<TestPlace> {};

TEST_P(ScanWin, RowsOfAJapaneseTreeNamedWithBackslashes) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("根");
    dir.File("根/空のファイル");
    dir.File("根/中身あり", 2);
    dir.Folder("根/空のフォルダ");
    dir.File("根/下/ひとつだけ", 1);
    std::string given = root;
    std::replace(given.begin(), given.end(), '/', '\\');

    const Outcome outcome = Scan({given}, dir.path());
    EXPECT_EQ(outcome.status, 0U);
    std::vector<std::string> rows = Lines(outcome.out);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected = {
        "1\t\t" + root + "/空のフォルダ/\t空のディレクトリ",
        "1\t空のファイル\t" + root + "/\tサイズが０バイト",
        "1\tひとつだけ\t" + root + "/下/\t単独のファイル",
        "1\t\t" + root + "/下/\t空のディレクトリ",
        "1\t中身あり\t" + root + "/\t単独のファイル",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << outcome.out;
}

// A file a NODEL rule keeps beside an empty one, in either order of their names: the folder
// stays and the kept file is a row of its own, unticked, as on Linux.
TEST_P(ScanWin, KeptFileBesideAnEmptyOneKeepsItsFolder) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("root");
    dir.File("root/a/keep.txt", 9);
    dir.File("root/a/zero.log");
    dir.File("root/b/zkeep.txt", 9);
    dir.File("root/b/empty.log");
    dir.File("root/c/data.txt", 3);
    dir.File("root/c/zero.log");
    dir.File("root/other.txt", 1);
    dir.File("root/other2.txt", 1);

    const Outcome outcome = Scan({"--nodel", "keep", root}, dir.path());
    EXPECT_EQ(outcome.status, 0U);
    std::vector<std::string> rows = Lines(outcome.out);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected = {
        "1\tzero.log\t" + root + "/a/\tサイズが０バイト",
        "0\tkeep.txt\t" + root + "/a/\t単独のファイル",
        "1\tempty.log\t" + root + "/b/\tサイズが０バイト",
        "0\tzkeep.txt\t" + root + "/b/\t単独のファイル",
        "1\tzero.log\t" + root + "/c/\tサイズが０バイト",
        "1\tdata.txt\t" + root + "/c/\t単独のファイル",
        "1\t\t" + root + "/c/\t空のディレクトリ",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected) << outcome.out;
}

TEST_P(ScanWin, TrashMovesThePlanToTheBinAndUndoBringsItBack) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("根");
    dir.File("根/空のファイル");
    dir.Folder("根/空のフォルダ");
    dir.File("根/残る", 3);
    dir.File("根/残る2", 3);
    const std::string appData = dir.Folder("AppData");

    const Outcome plan = Scan({"--plan", root}, appData);
    const Outcome trashed = Scan({"--trash", root}, appData);
    EXPECT_EQ(trashed.status, 0U) << trashed.out;
    EXPECT_EQ(Lines(trashed.out).back(), "2 targets sent to the trash, 0 failed");
    EXPECT_EQ(Lines(plan.out).size(), 2U) << plan.out;
    EXPECT_EQ(test::FolderNames(root), (std::vector<std::string>{"残る", "残る2"}));
    EXPECT_TRUE(PathExists(appData + "/kelvane/last-deletion")) << trashed.err;

    const Outcome undone = Scan({"--undo"}, appData);
    EXPECT_EQ(undone.status, 0U) << undone.out;
    EXPECT_EQ(test::FolderNames(root),
              (std::vector<std::string>{"残る", "残る2", "空のファイル", "空のフォルダ"}));
}

// One deletion at a time: while another holds the lock beside the journal, --trash and --undo
// are refused at once with the reason and status 3, and nothing moves.
TEST_P(ScanWin, ASecondDeletionIsRefusedWhileTheLockIsHeld) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("根");
    dir.File("根/空のファイル");
    const std::string appData = dir.Folder("AppData");
    int error = 0;
    OwnedFd held = LockDeletions(appData + "/kelvane/last-deletion", error);
    ASSERT_TRUE(held.Valid()) << error;

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--trash", root}, std::vector<std::string>{"--undo"}}) {
        SCOPED_TRACE(args[0]);
        const Outcome refused = Scan(args, appData);
        EXPECT_EQ(refused.status, 3U) << refused.out;
        EXPECT_EQ(refused.err, std::string("kelvane-scan: ") + kDeletionBusyText + "\n");
        EXPECT_EQ(test::FolderNames(root), (std::vector<std::string>{"空のファイル"}));
    }

    held = OwnedFd(-1);
    const Outcome trashed = Scan({"--trash", root}, appData);
    EXPECT_EQ(trashed.status, 0U) << trashed.out << trashed.err;
    EXPECT_TRUE(test::FolderNames(root).empty());
}

// The shell deletes for good, without a word, what its bin cannot take (with confirmations
// off). Here wine's bin cannot be made at all (XDG_DATA_HOME names a file): every target must
// be refused with the reason and stay where it is.
TEST_P(ScanWin, NothingGoesWhenTheBinCannotTakeItBack) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("根");
    dir.File("根/空のファイル");
    dir.Folder("根/空のフォルダ");
    // The data folder wine is given is a Linux path: the file that blocks it lies on Z:,
    // whichever drive the targets are on.
    const TempDir onZ(test::TestPlaces()[0].base);
    const std::string blocked = onZ.File("not-a-folder");
    ASSERT_EQ(blocked.substr(0, 2), "Z:");
    const std::string unixBlocked = blocked.substr(2);
    wchar_t saved[32768] = {};
    const DWORD had = GetEnvironmentVariableW(L"XDG_DATA_HOME", saved, 32768);
    SetEnvironmentVariableW(L"XDG_DATA_HOME", win::WidenText(unixBlocked).c_str());
    const Outcome trashed = Scan({"--trash", root}, dir.Folder("AppData"));
    SetEnvironmentVariableW(L"XDG_DATA_HOME", had > 0 ? saved : nullptr);

    EXPECT_NE(trashed.status, 0U);
    EXPECT_EQ(Lines(trashed.out).back(), "2 targets sent to the trash, 2 failed") << trashed.out;
    EXPECT_EQ(test::FolderNames(root), (std::vector<std::string>{"空のファイル", "空のフォルダ"}));
}

INSTANTIATE_TEST_SUITE_P(Drives, ScanWin, testing::ValuesIn(test::TestPlaces()), test::PlaceName);

}  // namespace
}  // namespace kelvane
