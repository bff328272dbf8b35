// kelvane-scan run as a process on real trees.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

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

// Runs kelvane-scan with `args` in the folder `cwd` (when given).
Output Scan(const std::vector<std::string>& args, const std::string& cwd = {}) {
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

}  // namespace
}  // namespace kelvane
