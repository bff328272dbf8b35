// kelvane-scan --rules, run as a process, as a user or a script runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace std::string_literals;
using test::ReadBytes;
using test::WriteBytes;

struct ScanRun {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs kelvane-scan; with `ordinaryUser` it runs as an ordinary user when the tests run as
// root. A run still going after 20 seconds is killed (status -1): nothing may block.
ScanRun RunScan(const std::vector<std::string>& args, bool ordinaryUser = false) {
    test::TempDir dir;
    const std::string outPath = dir.path() + "/out";
    const std::string errPath = dir.path() + "/err";
    std::vector<std::string> argv = {KELVANE_SCAN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& arg : argv) {
        raw.push_back(arg.data());
    }
    raw.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(127);
        }
        if (ordinaryUser && !test::BecomeOrdinaryUser()) {
            _exit(127);
        }
        execv(raw[0], raw.data());
        _exit(127);
    }
    ScanRun run;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (child > 0 && status != -1 && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    return run;
}

// What the window would write at a close right after starting with the file: start-up reads
// in file order, tidies, sorts; the close tidies again (which catches repeats that only the
// sort brought together).
TEST(ListRules, PrintsTheFileTheWindowWouldWrite) {
    test::TempDir dir;
    const std::string file = dir.path() + "/kelvane.cfg";
    const struct {
        const char* name;
        std::string bytes;
        std::string listed;
    } cases[] = {
        {"empty file", "", ""},
        {"hand-written file",
         "<xdel> \\TEMP\\\r\n"
         "  <nodel>  c:/windows\r\n"
         "<NODEL> /system\r\n"
         "<XDEL>\t.bak\tjunk\r\n"
         "<XDEL> C:\\TEMP\\\r\n"
         "ignored line\r\n"
         "<NODEL>\r\n"
         "<XDEL> /temp/\r\n"
         "<NODEL> C:\\WINDOWS",
         "<NODEL> C:/WINDOWS\n"  // sorted without '/', '.' and '~': CWINDOWS < SYSTEM
         "<NODEL> /SYSTEM\n"
         "<XDEL> .BAK\n"
         "<XDEL> C:/TEMP/\n"
         "<XDEL> /TEMP/\n"},
        {"rules equal but for dots stay in file order", "<XDEL> A.B\n<XDEL> AB\n<XDEL> A.B\n",
         "<XDEL> A.B\n<XDEL> AB\n<XDEL> A.B\n"},
        {"0x1A ends the file", "<NODEL> B\n<NODEL> A\x1A<NODEL> C\n", "<NODEL> A\n<NODEL> B\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(file, c.bytes);
        const ScanRun run = RunScan({"--rules", file, "--list-rules"});
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_EQ(run.out, c.listed) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

TEST(ListRules, MissingFileListsNothing) {
    test::TempDir dir;
    const ScanRun run = RunScan({"--rules", dir.path() + "/missing.cfg", "--list-rules"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot read rule file"), std::string::npos) << run.err;
}

// A rule file that is there but cannot be read: named with the reason, listed as far as it
// was read (nothing here), and --list-rules exits 1; a search with it warns the same way and
// goes on. The FIFO must not block (the run is killed after its time otherwise).
TEST(ListRules, FileThatCannotBeRead) {
    test::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // an ordinary user may look inside
    const std::string secret = dir.path() + "/secret.cfg";
    WriteBytes(secret, "<XDEL> A\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string fifo = dir.path() + "/fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string link = dir.path() + "/null.cfg";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    const std::string root = dir.Folder("root");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const struct {
        std::string path;
        bool ordinaryUser;
        std::string reason;
    } cases[] = {
        {secret, true, std::strerror(EACCES)},
        {fifo, false, "not a regular file"},
        {link, false, "not a regular file"},
        {dir.path(), false, std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        const std::string warning = "kelvane-scan: warning: cannot read rule file " + c.path +
                                    " in full: " + c.reason + "\n";
        const ScanRun list = RunScan({"--rules", c.path, "--list-rules"}, c.ordinaryUser);
        EXPECT_EQ(list.status, 1) << c.path;
        EXPECT_EQ(list.out, "") << c.path;
        EXPECT_EQ(list.err, warning) << c.path;
        const ScanRun search = RunScan({"--rules", c.path, root}, c.ordinaryUser);
        EXPECT_EQ(search.status, 0) << c.path << search.err;
        EXPECT_EQ(search.err, warning) << c.path;
    }
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ListRules, BadUsage) {
    test::TempDir dir;
    const std::string file = dir.path() + "/kelvane.cfg";
    WriteBytes(file, "<XDEL> A\n");
    const std::vector<std::string> bad[] = {
        {"--list-rules"},
        {"--rules"},
        {"--rules", file, "--list-rules", dir.path()},
        {"--rules", file, "--list-rules", "--nodel", "X"},
        {"--rules", file, "--rules", file, "--list-rules"},
        {"--rules", file},  // a search needs its ROOT
    };
    for (const auto& args : bad) {
        const ScanRun run = RunScan(args);
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
    }
}

// For a search the rules of the file and of the command line act together.
TEST(ScanWithRules, FileAndCommandLineRulesCombine) {
    test::TempDir dir;
    const std::string rules = dir.path() + "/kelvane.cfg";
    WriteBytes(rules, "<NODEL> /keep/\r\n<XDEL> .bak\r\n");
    const std::string root = dir.Folder("root");
    dir.File("root/keep/empty.txt", 0);
    dir.File("root/a.bak", 10);
    dir.File("root/b.tmp", 10);
    dir.File("root/c.txt", 10);
    dir.File("root/d.txt", 10);

    const ScanRun run = RunScan({"--rules", rules, "--xdel", "*.tmp", "--xdel", ".TMP", root});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string rootSlash = root + "/";
    // keep/empty.txt is listed but unticked (NODEL); a.bak and b.tmp are forced (file XDEL
    // and command-line XDEL); c.txt and d.txt stay.
    EXPECT_NE(run.out.find("0\tempty.txt\t" + rootSlash + "keep/\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1\ta.bak\t" + rootSlash + "\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1\tb.tmp\t" + rootSlash + "\t"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("c.txt"), std::string::npos) << run.out;

    // Without the rule file the same search forces only b.tmp.
    const ScanRun plain = RunScan({"--xdel", ".TMP", root});
    EXPECT_EQ(plain.out.find("a.bak"), std::string::npos) << plain.out;
}

}  // namespace
}  // namespace kelvane
