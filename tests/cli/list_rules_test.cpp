// kelvane-scan --rules, run as a process, as a user or a script runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

ScanRun RunScan(const std::vector<std::string>& args) {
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
        execv(raw[0], raw.data());
        _exit(127);
    }
    ScanRun run;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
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
