// kelvane-scan run as a process on real trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

// Runs kelvane-scan with `args` in the folder `cwd` (when given; removed before the program
// starts with `removeCwd`).
Output Scan(const std::vector<std::string>& args, const std::string& cwd = {},
            bool removeCwd = false) {
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        if (removeCwd && rmdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        std::vector<char*> argv{const_cast<char*>(KELVANE_SCAN)};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KELVANE_SCAN, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Output result;
    result.out = ReadAll(out[0]);  // small outputs: stderr cannot fill its pipe meanwhile
    result.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(KelvaneScan, PrintsTheSortedRowsOfARealTree) {
    test::TempDir tree;
    tree.File("keep/a.txt", 3);  // unticked lone file, keeps its folder
    tree.File("old.bak", 10);
    tree.File("tab\there/back\\slash", 0);
    tree.File("line\nbreak", 0);
    tree.File("big/x", 1);
    tree.File("big/y", 1);
    tree.Folder("空");
    const std::string r = tree.path();
    const auto result = Scan({"--nodel", "keep", "--xdel", ".bak", r});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "0\ta.txt\t" + r + "/keep/\t単独のファイル\n" + "1\tback\\\\slash\t" + r +
                              "/tab\\there/\tサイズが０バイト\n" + "1\t\t" + r +
                              "/tab\\there/\t空のディレクトリ\n" + "1\t\t" + r +
                              "/空/\t空のディレクトリ\n" + "1\tline\\nbreak\t" + r +
                              "/\tサイズが０バイト\n" + "1\told.bak\t" + r + "/\t強制削除対象\n");
}

TEST(KelvaneScan, WalkOrderAndRelativeRoot) {
    test::TempDir tree;
    tree.File("root/A/B/f.txt", 1);
    const auto result = Scan({"--walk-order", "root/./A/"}, tree.path());
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string a = tree.path() + "/root/A";
    EXPECT_EQ(result.out,
              "1\tf.txt\t" + a + "/B/\t単独のファイル\n1\t\t" + a + "/B/\t空のディレクトリ\n");
}

TEST(KelvaneScan, ThreadCountsPrintTheSameRows) {
    test::TempDir tree;
    for (const char* file : {"a/b/c.txt:1", "a/d/e:0", "f/g/h/i:3", "f/j/k:0", "l:2", "m/n/o:0"}) {
        const std::string entry = file;
        const auto colon = entry.rfind(':');
        tree.File(entry.substr(0, colon), std::stoul(entry.substr(colon + 1)));
    }
    tree.Folder("p/q/r");
    const auto single = Scan({"--threads", "1", "--walk-order", tree.path()});
    EXPECT_EQ(single.status, 0) << single.err;
    EXPECT_NE(single.out, "");
    for (const char* threads : {"2", "8"}) {
        const auto many = Scan({"--threads", threads, "--walk-order", tree.path()});
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_EQ(many.out, single.out) << threads << " threads";
    }
}

TEST(KelvaneScan, ExitCodes) {
    test::TempDir tree;
    const auto missing = Scan({tree.path() + "/missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing"), std::string::npos);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--bogus", tree.path()}, {"--nodel"}, {"a", "b"}}) {
        const auto bad = Scan(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_NE(bad.err.find("usage:"), std::string::npos);
        EXPECT_TRUE(bad.out.empty());
    }
    // A relative root where the current folder is gone: a message, not a wait.
    const auto gone = Scan({"sub"}, tree.Folder("gone"), true);
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("current folder"), std::string::npos) << gone.err;
    const auto help = Scan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

// --help and --version answer alone, whatever else is given, and search nothing.
TEST(ScanProcess, HelpAndVersionAnswerAlone) {
    const std::string version = "kelvane-scan " KELVANE_VERSION "\n";
    const struct {
        std::vector<std::string> args;
        bool help;
    } cases[] = {
        {{"--version"}, false},
        {{"--version", "/no/such/root"}, false},
        {{"--nodel", "x", "--plan", "--trash", "--version"}, false},
        {{"-h"}, true},
        {{"--list-rules", "--help"}, true},
    };
    for (const auto& c : cases) {
        const auto result = Scan(c.args);
        EXPECT_EQ(result.status, 0) << c.args.front();
        EXPECT_TRUE(result.err.empty()) << result.err;
        if (c.help) {
            EXPECT_EQ(result.out.rfind("usage: kelvane-scan", 0), 0U) << result.out;
            EXPECT_NE(result.out.find("--version"), std::string::npos);
        } else {
            EXPECT_EQ(result.out, version);
        }
    }
}

// kelvane-scan running as a child, its trash in `home`/Trash and its journal in `home`/state;
// its stdout a pipe the test reads a line at a time (a run that prints faster than the test
// reads waits on the full pipe), its stderr a file.
class RunningScan {
  public:
    RunningScan(const std::vector<std::string>& args, const std::string& home) {
        errPath_ = home + "/err-" + std::to_string(++count_);
        std::vector<char*> argv{const_cast<char*>(KELVANE_SCAN)};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::string data = "XDG_DATA_HOME=" + home;
        std::string state = "XDG_STATE_HOME=" + home + "/state";
        std::vector<char*> env{data.data(), state.data()};
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("XDG_", 0) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            close(out[0]);
            execve(KELVANE_SCAN, argv.data(), env.data());
            _exit(127);
        }
        close(out[1]);
        close(err);
        out_ = fdopen(out[0], "r");
    }
    ~RunningScan() {
        if (pid_ > 0) {
            Wait();
        }
    }

    // Reads lines of stdout until `lines` were read in all; false at its end.
    bool ReadLines(std::size_t lines) {
        char* line = nullptr;
        std::size_t size = 0;
        while (read_ < lines && getline(&line, &size, out_) >= 0) {
            ++read_;
        }
        free(line);
        return read_ >= lines;
    }
    void Signal(int signal) const { kill(pid_, signal); }
    // Reads stdout to its end and waits: the wait status.
    int Wait() {
        ReadLines(SIZE_MAX);
        fclose(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    std::string Err() const { return test::ReadBytes(errPath_); }

  private:
    static inline int count_ = 0;
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    std::size_t read_ = 0;
    std::string errPath_;
};

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A tree of `count` empty files: each one a target of --trash.
class TrashRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test::OnTmpfs(test::ScratchBase())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which keeps no trash";
        }
        home_ = std::make_unique<test::TempDir>(test::ScratchBase());
        tree_ = std::make_unique<test::TempDir>(test::ScratchBase());
    }
    std::string Tree(std::size_t count) {
        const std::string root = tree_->Folder("t" + std::to_string(++trees_));
        for (std::size_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%05zu", i);
            test::WriteBytes(root + name, "");
        }
        return root;
    }
    int Run(const std::vector<std::string>& args) {
        RunningScan scan(args, home_->path());
        return ExitStatus(scan.Wait());
    }
    std::string Trash() const { return home_->path() + "/Trash"; }

    std::unique_ptr<test::TempDir> home_;
    std::unique_ptr<test::TempDir> tree_;
    int trees_ = 0;
};

// However --trash ends part way (SIGINT, SIGTERM and SIGHUP stop it between targets and it
// exits 128 + the signal; kill -9 ends it anywhere), --undo puts back exactly what moved, and
// no info file is left without its item.
TEST_F(TrashRun, UndoAfterAnInterruptionPutsBackExactlyWhatMoved) {
    constexpr std::size_t kTargets = 3000;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string root = Tree(kTargets);
        const std::set<std::string> before = Names(root);
        RunningScan scan({"--trash", root}, home_->path());
        // Past the first batch of the trash; the rest waits on the pipe.
        ASSERT_TRUE(scan.ReadLines(1100));
        scan.Signal(signal);
        const int status = scan.Wait();
        if (signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            EXPECT_EQ(ExitStatus(status), 128 + signal) << scan.Err();
        }
        const std::size_t moved = kTargets - Names(root).size();
        EXPECT_GE(moved, 1100u);
        EXPECT_LT(moved, kTargets);
        EXPECT_EQ(Names(Trash() + "/files").size(), moved);

        EXPECT_EQ(Run({"--undo"}), 0);
        EXPECT_EQ(Names(root), before);
        EXPECT_TRUE(Names(Trash() + "/files").empty());
        // The info files a killed run had reserved for the targets it never reached are gone
        // too: nothing in info/ without its item.
        EXPECT_TRUE(Names(Trash() + "/info").empty());
    }
}

// One deletion at a time: while a --trash runs, a second one on the same tree and an --undo
// refuse at once, moving nothing; the first run's journal then puts back all it moved.
TEST_F(TrashRun, ASecondDeletionRefusesWhileOneRuns) {
    const std::string root = Tree(3000);
    const std::set<std::string> before = Names(root);
    RunningScan first({"--trash", root}, home_->path());
    ASSERT_TRUE(first.ReadLines(10));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--trash", root}, {"--undo"}}) {
        RunningScan second(args, home_->path());
        EXPECT_EQ(ExitStatus(second.Wait()), 3) << args.front();
        EXPECT_EQ(second.Err(), "kelvane-scan: 別の削除が実行中です\n");
    }
    EXPECT_EQ(ExitStatus(first.Wait()), 0) << first.Err();
    EXPECT_TRUE(Names(root).empty());
    EXPECT_EQ(Run({"--undo"}), 0);
    EXPECT_EQ(Names(root), before);
}

// A root named through a link is searched, moved from and put back at its real place.
TEST_F(TrashRun, RootNamedThroughALink) {
    const std::string root = Tree(3);
    tree_->Folder(std::string("t1/sub"));
    const std::string link = tree_->path() + "/link";
    ASSERT_EQ(symlink(root.c_str(), link.c_str()), 0);
    const std::set<std::string> before = Names(root);
    {
        RunningScan scan({"--trash", link}, home_->path());
        EXPECT_EQ(ExitStatus(scan.Wait()), 0) << scan.Err();
    }
    EXPECT_TRUE(Names(root).empty());
    for (const auto& item : test::ListTrash(Trash())) {
        EXPECT_EQ(item.path.rfind(root + "/", 0), 0u) << item.path;
    }
    EXPECT_EQ(Run({"--undo"}), 0);
    EXPECT_EQ(Names(root), before);
}

}  // namespace
}  // namespace kelvane
