// kelvane-scan --plan and --trash, run as a child process with its own XDG_DATA_HOME.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "cli/scan_options.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

#ifndef KELVANE_SCAN
#error "KELVANE_SCAN must name the kelvane-scan program"
#endif

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct Outcome {
    // Stays -1 unless the child exits normally, so a crash or a signal can't be taken for one of
    // the exit codes 0, 1 or 2 the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged to the end of the file. A file that can't be opened gives an empty
// string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs kelvane-scan with `args`, its trash in `dataHome` and its journal of the last deletion
// in `dataHome`/state.
Outcome Scan(const std::vector<std::string>& args, const std::string& dataHome) {
    // Separate from the scanned tree and from `dataHome`, so the captured output never shows up as
    // a row or in the trash checks. The folder lives until the return, after both files have been
    // read into strings.
    TempDir capture;
    const std::string outPath = capture.path() + "/out";
    const std::string errPath = capture.path() + "/err";
    // Everything the child needs is made before the fork.
    std::vector<char*> argv{const_cast<char*>(KELVANE_SCAN)};
    // The pointers go straight into the caller's strings, which must stay unchanged until the
    // exec. The const_cast is only for execve's parameter type.
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::string home = "XDG_DATA_HOME=" + dataHome;
    std::string state = "XDG_STATE_HOME=" + dataHome + "/state";
    std::vector<char*> env{home.data(), state.data()};
    // The inherited values of the two variables are left out, because a name listed twice leaves
    // it open which one the child sees. Everything else is passed on, including a TZ setting,
    // which ColumnsAddSizeAndTime needs to get the same local time on both sides.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0 &&
            std::string_view(*e).rfind("XDG_STATE_HOME=", 0) != 0) {
            env.push_back(*e);
        }
    }
    env.push_back(nullptr);
    // Output goes to files, not pipes, so the child can't stall on a full pipe while the parent
    // does nothing but wait for it.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(KELVANE_SCAN, argv.data(), env.data());
        // Reached only when execve fails. _exit ends the forked copy at once, without running the
        // test program's exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    close(out);
    close(err);
    Outcome outcome;
    int status = 0;
    // Waits without a time limit. The output files are read only after this, when the child has
    // written all it will write.
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadAll(outPath);
    outcome.err = ReadAll(errPath);
    return outcome;
}

// Every file and folder below `root`, as a path that starts with '/' ("/keep/k.txt"); the root
// itself is not in it. A set makes the comparison independent of the order the folder is read in.
// Only names are held, so a file replaced by another of the same name goes unnoticed.
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.insert(entry.path().string().substr(root.size()));
    }
    return paths;
}

// A tree whose plan holds a folder, names with a blank, a '%', Japanese and a TAB (escaped in
// the output), and an unticked folder that keeps its rows.
class ScanCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checked before any folder is made. A skip in SetUp also keeps the test body from
        // running, so no test sees the null pointers.
        if (test::OnTmpfs(test::ScratchBase())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which the trash refuses";
        }
        tree_ = std::make_unique<TempDir>(test::ScratchBase());
        // The trash and the journal get a folder of their own, outside the scanned tree, so moving
        // things there doesn't add entries to Tree(root_).
        home_ = std::make_unique<TempDir>(test::ScratchBase());
        root_ = tree_->path();
        tree_->Folder("empty dir");
        tree_->File("100% 日本.txt", 0);
        tree_->File("tab\there", 0);
        tree_->File("keep/k.txt", 0);
        // Two files of one byte each: neither is empty, and neither is alone in its folder, which
        // would make it a row as in ColumnsAddSizeAndTime. So stay/ gives no target.
        tree_->File("stay/a", 1);
        tree_->File("stay/b", 1);
        // What --plan prints when "keep" is a NODEL rule: one target a line, a folder with a '/'
        // at its end. The file's name holds a real TAB, while "tab\\there" here is a backslash and
        // a 't', the escaped form in the output. keep/k.txt is empty too, but the rule unticks it.
        plan_ = root_ + "/100% 日本.txt\n" + root_ + "/empty dir/\n" + root_ + "/tab\\there\n";
    }

    std::unique_ptr<TempDir> tree_;
    std::unique_ptr<TempDir> home_;
    std::string root_;
    std::string plan_;
};

TEST_F(ScanCli, PlanPrintsTheTargetsAndMovesNothing) {
    const auto before = Tree(root_);
    const Outcome o = Scan({"--nodel", "keep", "--plan", root_}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plan_);
    EXPECT_EQ(Tree(root_), before);
    // Planning must not even create the trash folder.
    EXPECT_FALSE(fs::exists(home_->path() + "/Trash"));
}

// --explain gives each target what would move with it and its reason; then each ticked row
// that stays and the unticked row that spares it (the folder old/ holds the unticked
// old/k.txt), and each forced folder kept by what a NODEL rule matches inside it; then the
// totals.
TEST_F(ScanCli, ExplainNamesTheRowThatSparesEachTickedRow) {
    tree_->File("old/k.txt", 0);
    // This name holds a real backslash, not a TAB. The output doubles it, so "x\\tmp" can't be
    // confused with the "\t" that stands for a TAB.
    tree_->File("old/x\\tmp", 0);
    tree_->File("forced/sub/keep.txt", 4);
    tree_->File("forced/data", 6);
    tree_->File("gone/data", 6);
    // A hidden file counts as well: gone/ is expected with 6 + 3 = 9 bytes and 3 items, the folder
    // and its two files.
    tree_->File("gone/.hidden", 3);
    const std::string k = root_ + "/old/k.txt";
    // Kept apart from the mode options so that both runs below use the same rules.
    const std::vector<std::string> args = {"--nodel", "keep",    "--nodel", "/k.txt",
                                           "--xdel",  "/forced", "--xdel",  "/gone"};
    std::vector<std::string> explain = args;
    explain.insert(explain.end(), {"--plan", "--explain", root_});
    const Outcome o = Scan(explain, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string zero = "\t0\t1\tサイズが０バイト\n";
    // The total line adds up the targets above it: 1 empty folder, 3 zero-size files and 1 forced
    // folder make 5 targets, with 9 bytes and 1 + 3 + 3 = 7 items. The rows for old/ and forced/
    // stay where they are and are in no total.
    EXPECT_EQ(o.out, root_ + "/100% 日本.txt" + zero + root_ +
                         "/empty dir/\t0\t1\t空のディレクトリ\n" + root_ +
                         "/gone/\t9\t3\t強制削除対象\n" + root_ + "/old/x\\\\tmp" + zero + root_ +
                         "/tab\\there" + zero + root_ + "/old/\t" + k + "\n" + root_ +
                         "/forced/\t" + root_ + "/forced/sub/keep.txt\n" +
                         "合計\t空のディレクトリ\t1\t0\t1\n" + "合計\tサイズが０バイト\t3\t0\t3\n" +
                         "合計\t強制削除対象\t1\t9\t3\n" + "合計\t全体\t5\t9\t7\n");
    // Without --explain, the targets alone.
    std::vector<std::string> plain = args;
    plain.insert(plain.end(), {"--plan", root_});
    // gone/ stands for all it holds, so its files get no lines of their own.
    EXPECT_EQ(Scan(plain, home_->path()).out, root_ + "/100% 日本.txt\n" + root_ + "/empty dir/\n" +
                                                  root_ + "/gone/\n" + root_ + "/old/x\\\\tmp\n" +
                                                  root_ + "/tab\\there\n");
}

TEST_F(ScanCli, TrashSendsThePlanAndCountsIt) {
    const Outcome o = Scan({"--nodel", "keep", "--trash", root_}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plan_ + "3 targets sent to the trash, 0 failed\n");
    // The folders that held no target are left with all their files, the unticked keep/k.txt among
    // them.
    EXPECT_EQ(Tree(root_),
              (std::set<std::string>{"/keep", "/keep/k.txt", "/stay", "/stay/a", "/stay/b"}));
    std::set<std::string> infos;
    for (const auto& entry : fs::directory_iterator(home_->path() + "/Trash/info")) {
        infos.insert(entry.path().filename().string());
    }
    // In the trash the names are the raw ones: the '%' and the TAB are not escaped as they are in
    // the printed output.
    EXPECT_EQ(infos, (std::set<std::string>{"100% 日本.txt.trashinfo", "empty dir.trashinfo",
                                            "tab\there.trashinfo"}));
}

// A zero-size file and an empty folder whose name begins with the file's are two targets:
// --plan --explain names both as targets, and --trash sends both.
TEST_F(ScanCli, FileBesideAFolderItsNameBeginsBothGo) {
    tree_->File("x", 0);
    tree_->Folder("xy");
    // Byte order puts both after "tab", and "x" before "xy".
    const std::string plan = plan_ + root_ + "/x\n" + root_ + "/xy/\n";
    EXPECT_EQ(Scan({"--nodel", "keep", "--plan", root_}, home_->path()).out, plan);
    const Outcome explained =
        Scan({"--nodel", "keep", "--plan", "--explain", root_}, home_->path());
    EXPECT_EQ(explained.status, 0) << explained.err;
    EXPECT_NE(explained.out.find(root_ + "/x\t0\t1\tサイズが０バイト\n" + root_ +
                                 "/xy/\t0\t1\t空のディレクトリ\n"),
              std::string::npos)
        << explained.out;
    // The three targets of the fixture and these two, each a single item of 0 bytes.
    EXPECT_NE(explained.out.find("合計\t全体\t5\t0\t5\n"), std::string::npos) << explained.out;
    const Outcome o = Scan({"--nodel", "keep", "--trash", root_}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, plan + "5 targets sent to the trash, 0 failed\n");
    EXPECT_EQ(Tree(root_),
              (std::set<std::string>{"/keep", "/keep/k.txt", "/stay", "/stay/a", "/stay/b"}));
}

// --undo puts back what the last --trash moved, printing each path; an item whose place is
// taken stays in the trash, is reported, fails the run and is kept for a later --undo.
TEST_F(ScanCli, UndoPutsTheLastDeletionBack) {
    const auto before = Tree(root_);
    Outcome o = Scan({"--nodel", "keep", "--trash", root_}, home_->path());
    ASSERT_EQ(o.status, 0) << o.err;
    // The journal lies under the XDG_STATE_HOME that Scan sets. It is what a later process reads
    // to know what to put back.
    EXPECT_TRUE(fs::exists(home_->path() + "/state/kelvane/last-deletion"));
    tree_->File("tab\there", 5);  // its place is taken meanwhile

    o = Scan({"--undo"}, home_->path());
    EXPECT_EQ(o.status, 1);
    // Restoring runs in the reverse of the order printed by --trash, and a folder is named without
    // its '/'. The blocked item came last in the plan, so it is tried first and does not stop the
    // other two.
    EXPECT_EQ(o.out, root_ + "/empty dir\n" + root_ + "/100% 日本.txt\n" +
                         "2 restored, 1 could not be restored\n");
    // rfind with position 0 tests for a prefix. The reason after the colon is left open.
    EXPECT_EQ(o.err.rfind("kelvane-scan: cannot restore " + root_ + "/tab\\there: ", 0), 0u)
        << o.err;
    // Equal although one item is still in the trash: the new 5-byte file has the same name, and
    // Tree compares names only.
    EXPECT_EQ(Tree(root_), before);
    EXPECT_TRUE(fs::exists(home_->path() + "/Trash/files/tab\there"));

    fs::remove(root_ + "/tab\there");
    // The journal now holds just the item that failed before, so the count is 1 and not 3.
    o = Scan({"--undo"}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, root_ + "/tab\\there\n1 restored, 0 could not be restored\n");
    EXPECT_EQ(Tree(root_), before);
    EXPECT_TRUE(fs::is_empty(home_->path() + "/Trash/files"));
    // The info record has to go together with the file, or the trash would list an item that no
    // longer exists.
    EXPECT_TRUE(fs::is_empty(home_->path() + "/Trash/info"));
}

// Each test has a fresh `home_`, so no earlier deletion is on record. That is a success with a
// message, not an error.
TEST_F(ScanCli, UndoWithoutAJournalHasNothingToDo) {
    const Outcome o = Scan({"--undo"}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "nothing to undo\n");
}

TEST_F(ScanCli, RefusedTargetsGoToStderrAndFailTheRun) {
    // The reverse of the check in SetUp: here the scanned tree must be on tmpfs, so that the trash
    // refuses it.
    if (!test::OnTmpfs("/dev/shm") || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable tmpfs";
    }
    TempDir shm("/dev/shm");
    shm.Folder("e");
    shm.File("z", 0);
    const Outcome o = Scan({"--trash", shm.path()}, home_->path());
    EXPECT_EQ(o.status, 1);
    // The plan is printed even though nothing moves, and the first number counts the refused
    // targets too: 2 handled, 2 of them failed.
    EXPECT_EQ(o.out, shm.path() + "/e/\n" + shm.path() + "/z\n" +
                         "2 targets sent to the trash, 2 failed\n");
    const std::string refusal = "kelvane-scan: cannot move " + shm.path() + "/e to the trash: ";
    // The refusals come in plan order, so stderr must begin with the one for e.
    EXPECT_EQ(o.err.rfind(refusal, 0), 0u) << o.err;
    EXPECT_NE(o.err.find("cannot move " + shm.path() + "/z to the trash: "), std::string::npos);
    EXPECT_TRUE(fs::exists(shm.path() + "/e"));
    EXPECT_TRUE(fs::exists(shm.path() + "/z"));
}

// --columns adds each row's size and modification time (local time, as stat gives it);
// without it a row line keeps its four fields.
TEST_F(ScanCli, ColumnsAddSizeAndTime) {
    tree_->File("lone/report.txt", 1536);
    const std::string lone = root_ + "/lone";
    // The first entry is the access time, the second the modification time that the column shows.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (lone + "/report.txt").c_str(), times, 0), 0);
    // Set after the file was made, because adding an entry to a folder changes the folder's own
    // time.
    ASSERT_EQ(utimensat(AT_FDCWD, lone.c_str(), times, 0), 0);
    const std::time_t when = 1000000000;
    std::tm local{};
    localtime_r(&when, &local);
    char shown[32];
    // Seconds are dropped: 1000000000 is 2001-09-09 01:46:40 in UTC and would show there as
    // "2001/09/09 01:46".
    std::strftime(shown, sizeof shown, "%Y/%m/%d %H:%M", &local);
    const Outcome o = Scan({"--nodel", "keep", "--columns", lone}, home_->path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "1\treport.txt\t" + lone + "/\t単独のファイル\t1536\t" + shown + "\n");
    const Outcome plain = Scan({"--nodel", "keep", lone}, home_->path());
    EXPECT_EQ(plain.out, "1\treport.txt\t" + lone + "/\t単独のファイル\n");
    // Columns belong to the row listing, so asking for them with --plan is a usage error, which
    // exits with 2.
    EXPECT_EQ(Scan({"--columns", "--plan", lone}, home_->path()).status, 2);
}

TEST(ScanOptions, PlanAndTrashAreModes) {
    struct Case {
        std::vector<std::string> args;
        bool ok, plan, trash;
    };
    // --plan, --trash and --undo exclude each other, --undo takes no root, and --explain is
    // accepted only with --plan. After "--" everything is a root, even a text that looks like an
    // option. For a refused line the last two values are not looked at.
    const std::vector<Case> cases{
        {{"--plan", "/r"}, true, true, false},
        {{"--trash", "/r"}, true, false, true},
        {{"--plan", "--trash", "/r"}, false, false, false},
        {{"--undo", "/r"}, false, false, false},
        {{"--undo", "--trash"}, false, false, false},
        {{"--walk-order", "--plan", "/r"}, false, false, false},
        {{"--", "--plan"}, true, false, false},  // a root named --plan
        {{"--plan", "--explain", "/r"}, true, true, false},
        {{"--explain", "/r"}, false, false, false},
        {{"--trash", "--explain", "/r"}, false, false, false},
    };
    for (const auto& c : cases) {
        // New for each case, so a mode set by one line can't carry over to the next.
        ScanOptions options;
        std::string error;
        EXPECT_EQ(ParseScanOptions(c.args, options, error), c.ok) << c.args[0];
        if (c.ok) {
            EXPECT_EQ(options.plan, c.plan);
            EXPECT_EQ(options.trash, c.trash);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ScanOptions, ThreadCount) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int threads;  // when ok
    };
    // The accepted range is 1 to 256, tested at both ends and one step outside. 0 is what the
    // option holds when it was not given, and can't be asked for. A number with text after it, an
    // empty value and a missing value are refused, and so is a thread count with --undo or
    // --list-rules.
    const std::vector<Case> cases{
        {{"/r"}, true, 0},  // the default
        {{"--threads", "1", "/r"}, true, 1},
        {{"--threads", "8", "--walk-order", "/r"}, true, 8},
        {{"--threads", "256", "/r"}, true, 256},
        {{"--threads", "0", "/r"}, false, 0},
        {{"--threads", "257", "/r"}, false, 0},
        {{"--threads", "-2", "/r"}, false, 0},
        {{"--threads", "3x", "/r"}, false, 0},
        {{"--threads", "", "/r"}, false, 0},
        {{"/r", "--threads"}, false, 0},
        {{"--threads", "2", "--undo"}, false, 0},
        {{"--threads", "2", "--rules", "f", "--list-rules"}, false, 0},
    };
    for (const auto& c : cases) {
        ScanOptions options;
        std::string error;
        const bool ok = ParseScanOptions(c.args, options, error);
        EXPECT_EQ(ok, c.ok) << c.args[0] << " " << c.args[1];
        if (ok) {
            EXPECT_EQ(options.threads, c.threads) << c.args[1];
        } else {
            // A refusal must also come with a text to show the user.
            EXPECT_FALSE(error.empty()) << c.args[1];
        }
    }
}

}  // namespace
}  // namespace kelvane
