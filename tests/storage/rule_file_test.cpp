#include "storage/rule_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace std::string_literals;
using test::FolderNames;
using test::ReadBytes;
using test::WriteBytes;

TEST(ParseRuleLine, Lines) {
    const struct {
        std::string line;
        RuleTag tag;
        std::string value;
    } cases[] = {
        {"<nodel> c:/temp/old", RuleTag::Nodel, "C:/TEMP/OLD"},
        {"<NODEL> C:\\TEMP\\OLD", RuleTag::Nodel, "C:/TEMP/OLD"},  // backslashes become '/'
        {"  <nodel>  c:/windows", RuleTag::Nodel, "C:/WINDOWS"},
        {"<NoDeL>x", RuleTag::Nodel, "X"},
        {"<XDEL> C:\\Program Files\\X", RuleTag::Xdel, "C:/PROGRAMFILES/X"},  // blanks go
        {"<XDEL>\tA\tB", RuleTag::Xdel, "A"},  // a tab ends the value
        {"<XDEL>\v\fA\vB", RuleTag::Xdel, "A"},
        {"xyz<XDEL>.TMP", RuleTag::Xdel, ".TMP"},  // text before '<' is ignored
        {"< X D E L >.TMP", RuleTag::Xdel, ".TMP"},
        {"<\tXDEL\tjunk>.TMP", RuleTag::Xdel, ".TMP"},  // the tag is the first word
        {"<XDEL extra>.TMP", RuleTag::None, ""},        // becomes XDELEXTRA
        {"<DEL> X", RuleTag::None, ""},
        {"NODEL X", RuleTag::None, ""},
        {"<NODEL X", RuleTag::None, ""},
        {"<NODELX>A", RuleTag::None, ""},
        {"<NODE>A", RuleTag::None, ""},
        {"<>A", RuleTag::None, ""},    // empty tag
        {"<\t>A", RuleTag::None, ""},  // no word in the tag
        {"<<XDEL>>A", RuleTag::None, ""},
        {"", RuleTag::None, ""},
        {"<NODEL>", RuleTag::Nodel, ""},  // an empty rule; tidying removes it later
        {"<XDEL>\t", RuleTag::Xdel, ""},
        {"A>B<NODEL>C", RuleTag::Nodel, "B<NODEL>C"},  // the value follows the first '>'
        {"<XDEL><NODEL>X", RuleTag::Xdel, "<NODEL>X"},
        {"<XDEL>A>B", RuleTag::Xdel, "A>B"},
        {";<NODEL> a", RuleTag::Nodel, "A"},
        // Bytes of 0x80 and above never end a word; letters-looking trail bytes are upper-cased
        // like any byte 0x61-0x7A.
        {"<XDEL> テンプ\xFF名", RuleTag::Xdel, "テンプ\xFF名"},
        {"<XDEL> a\x81\x40"
         "b",
         RuleTag::Xdel,
         "A\x81\x40"
         "B"},
        {"<XDEL> \x83\x63", RuleTag::Xdel, "\x83\x43"},
    };
    for (const auto& c : cases) {
        const RuleLine parsed = ParseRuleLine(c.line);
        EXPECT_EQ(parsed.tag, c.tag) << c.line;
        EXPECT_EQ(parsed.value, c.value) << c.line;
    }
}

struct FileCase {
    const char* name;
    std::string bytes;
    RuleList nodel;
    RuleList xdel;
};

std::string LongRule(std::size_t size) {
    std::string rule;
    for (std::size_t i = 0; i < size; ++i) {
        rule.push_back(static_cast<char>('a' + i % 26));
    }
    return rule;
}

std::string Upper(std::string text) {
    return NormalizeRule(text);
}

TEST(LoadRuleFile, Files) {
    const std::string longRule = LongRule(300000);
    // A CR LF whose CR is the last byte of the reader's first 64 KiB piece.
    const std::string edge =
        std::string("<XDEL> ").append(LongRule(65536 - 7 - 1)).append("\r\n<XDEL> next\r\n");
    const FileCase cases[] = {
        {"empty file", "", {}, {}},
        {"as written",
         "<NODEL> /WINDOWS\n<NODEL> /SYSTEM\n<XDEL> .BAK\n<XDEL> /TEMP/\n",
         {"/WINDOWS", "/SYSTEM"},
         {".BAK", "/TEMP/"}},
        {"CR LF line ends",
         "<NODEL> C:\\WINDOWS\r\n<NODEL> \\SYSTEM\r\n<XDEL> .BAK\r\n<XDEL> \\TEMP\\\r\n",
         {"C:/WINDOWS", "/SYSTEM"},
         {".BAK", "/TEMP/"}},
        {"interleaved, in file order",
         "<XDEL> Z\n<NODEL> b\n<XDEL> A\n<NODEL> a\n",
         {"B", "A"},
         {"Z", "A"}},
        {"last line without a line end", "<XDEL> A\n<XDEL> B", {}, {"A", "B"}},
        {"every CR dropped, even inside a line", "<XD\rEL> A\rB\r\r\n\r<NODEL>\rC", {"C"}, {"AB"}},
        {"0x1A ends the file", "<XDEL> A\n<XDEL> B\x1A\n<XDEL> C\n", {}, {"A", "B"}},
        {"0x1A first", "\x1A<XDEL> A\n", {}, {}},
        {"a NUL ends the line's text", "<XDEL> A\0B\n<XDEL> C\n\0<XDEL> D\n"s, {}, {"A", "C"}},
        {"other lines ignored", "\n# rules\n<DEL> X\n[KELVANE]\n<NODEL>\n<XDEL>\t\n", {""}, {""}},
        {"very long line read whole",
         std::string("<XDEL> ").append(longRule).append("\n<XDEL> short\n"),
         {},
         {Upper(longRule), "SHORT"}},
        {"line end across pieces", edge, {}, {Upper(LongRule(65536 - 8)), "NEXT"}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path() + "/kelvane.cfg";
        WriteBytes(path, c.bytes);
        RuleList nodel;
        RuleList xdel;
        const RuleFileLoad load = LoadRuleFile(path, nodel, xdel, true);
        EXPECT_EQ(load.outcome, RuleFileRead::Complete) << c.name;
        EXPECT_EQ(load.error, 0) << c.name;
        EXPECT_EQ(nodel, c.nodel) << c.name;
        EXPECT_EQ(xdel, c.xdel) << c.name;
    }
}

// Nothing at the path means no rules; something there that is not a regular file is
// Incomplete, and adds nothing. In a child with a deadline: a FIFO must not block.
TEST(LoadRuleFile, MissingAndNotRegularFiles) {
    test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/null.cfg";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    WriteBytes(dir.path() + "/file", "x");
    const struct {
        std::string path;
        RuleFileRead outcome;
        int error;
    } cases[] = {
        {"", RuleFileRead::Missing, ENOENT},
        {dir.path() + "/missing.cfg", RuleFileRead::Missing, ENOENT},
        {dir.path() + "/none/kelvane.cfg", RuleFileRead::Missing, ENOENT},
        {dir.path(), RuleFileRead::Incomplete, EISDIR},
        {dir.path() + "/file/kelvane.cfg", RuleFileRead::Incomplete, ENOTDIR},
        {fifo, RuleFileRead::Incomplete, kNotRegularFile},
        {link, RuleFileRead::Incomplete, kNotRegularFile},
    };
    const auto end = test::RunInChild(test::ChildOptions::Within(std::chrono::seconds(10)), [&] {
        const RuleList before = {"KEEP"};
        for (const auto& c : cases) {
            RuleList nodel = before;
            RuleList xdel = before;
            const RuleFileLoad load = LoadRuleFile(c.path, nodel, xdel, false);
            EXPECT_EQ(load.outcome, c.outcome) << c.path;
            EXPECT_EQ(load.error, c.error) << c.path;
            EXPECT_EQ(nodel, before) << c.path;
            EXPECT_EQ(xdel, before) << c.path;
        }
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

std::string ManyRules(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.append(i % 2 == 0 ? "<NODEL> /KEEP/" : "<XDEL> .TMP").append(std::to_string(i));
        bytes.append("\r\n");
    }
    return bytes;
}

// An I/O error after the first 64 KiB of a 4,000-rule file: the rules of the whole lines
// read before it stand, the load is Incomplete with the errno, and the guard keeps the file
// from being saved over until it is read in full.
TEST(LoadRuleFile, ReadFailingPartWay) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.cfg";
    const std::string bytes = ManyRules(4000);
    ASSERT_GT(bytes.size(), 64u * 1024);
    WriteBytes(path, bytes);
    FileReadCalls calls;
    int reads = 0;
    calls.read = [&reads](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (++reads == 2) {
            errno = EIO;
            return -1;
        }
        return ::read(fd, buffer, size);
    };
    RuleList nodel;
    RuleList xdel;
    const RuleFileLoad load = LoadRuleFile(path, nodel, xdel, true, calls);
    EXPECT_EQ(load.outcome, RuleFileRead::Incomplete);
    EXPECT_EQ(load.error, EIO);
    // Exactly the whole lines of the first 64 KiB; the cut line is left out.
    const std::size_t wholeLines = bytes.rfind('\n', 64 * 1024 - 1) + 1;
    RuleList nodelWant;
    RuleList xdelWant;
    WriteBytes(dir.path() + "/head.cfg", bytes.substr(0, wholeLines));
    LoadRuleFile(dir.path() + "/head.cfg", nodelWant, xdelWant, true);
    EXPECT_EQ(nodel, nodelWant);
    EXPECT_EQ(xdel, xdelWant);
    EXPECT_LT(nodel.size() + xdel.size(), 4000u);

    RuleFileGuard guard;
    EXPECT_TRUE(guard.MayReplace(path));
    guard.Loaded(path, load);
    EXPECT_FALSE(guard.MayReplace(path));
    EXPECT_TRUE(guard.MayReplace(dir.path() + "/other.cfg"));
    guard.Loaded(dir.path() + "/other.cfg", RuleFileLoad{RuleFileRead::Missing, ENOENT});
    EXPECT_FALSE(guard.MayReplace(path));
    // Read in full later (from the rule page): the lists then hold every rule again.
    guard.Loaded(path, LoadRuleFile(path, nodel, xdel, false));
    EXPECT_TRUE(guard.MayReplace(path));
    EXPECT_EQ(ReadBytes(path), bytes);
}

// No read access, as an ordinary user (root reads anything).
TEST(LoadRuleFile, NoReadAccess) {
    test::TempDir dir;
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string path = dir.path() + "/kelvane.cfg";
        WriteBytes(path, "<NODEL> /A\n");
        ASSERT_EQ(chmod(path.c_str(), 0200), 0);
        RuleList nodel;
        RuleList xdel;
        const RuleFileLoad load = LoadRuleFile(path, nodel, xdel, true);
        EXPECT_EQ(load.outcome, RuleFileRead::Incomplete);
        EXPECT_EQ(load.error, EACCES);
        EXPECT_TRUE(nodel.empty());
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

TEST(LoadRuleFile, AppendsWithoutClearingOrTidying) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.cfg";
    WriteBytes(path, "<NODEL> B\n<NODEL> A\n");
    RuleList nodel = {"OLD"};
    RuleList xdel;
    LoadRuleFile(path, nodel, xdel, true);
    LoadRuleFile(path, nodel, xdel, true);
    EXPECT_EQ(nodel, (RuleList{"OLD", "B", "A", "B", "A"}));
    EXPECT_TRUE(xdel.empty());
}

// Outside start-up a list sorts itself again after each rule it gets; the reader's result
// must be the very order that gives, ties among rules that compare equal included.
TEST(LoadRuleFile, SortsAsIfAfterEachRule) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.cfg";
    const RuleList fileRules = {"B", "A.B", "~A", "AB", "", "A", "C/", "AB", "B.", "/A", "Z"};
    std::string bytes;
    for (const auto& rule : fileRules) {
        bytes.append("<XDEL> ").append(rule).append("\n");
    }
    WriteBytes(path, bytes);

    RuleList expected = {"AB", "Y"};  // a list as the window holds it: sorted
    for (const auto& rule : fileRules) {
        expected.push_back(rule);
        SortRuleList(expected);
    }
    RuleList nodel = {"Q", "P"};  // gets no rule, so it is left as it stands
    RuleList xdel = {"AB", "Y"};
    LoadRuleFile(path, nodel, xdel, false);
    EXPECT_EQ(xdel, expected);
    EXPECT_EQ(nodel, (RuleList{"Q", "P"}));

    // At start-up the file's order stands.
    RuleList startup;
    LoadRuleFile(path, nodel, startup, true);
    EXPECT_EQ(startup, fileRules);
}

// What both programs hold after start-up: the file's rules tidied in file order, then sorted.
// A repeat that only the sort brings next to its twin stays until the next tidy (before a
// search or a save); a missing file leaves no rules and is told apart from an unread one.
TEST(LoadStartupRules, TidiedInFileOrderThenSorted) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.cfg";
    WriteBytes(path, "<NODEL> B\n<NODEL> b\n<NODEL> A\n<NODEL>\n<NODEL> B\n<XDEL> Z\n<XDEL> Y\n");
    RuleList nodel;
    RuleList xdel;
    const RuleFileLoad load = LoadStartupRules(path, nodel, xdel);
    EXPECT_EQ(load.outcome, RuleFileRead::Complete);
    EXPECT_EQ(nodel, (RuleList{"A", "B", "B"}));
    EXPECT_EQ(xdel, (RuleList{"Y", "Z"}));

    RuleList none;
    RuleList none2;
    EXPECT_EQ(LoadStartupRules(dir.path() + "/absent.cfg", none, none2).outcome,
              RuleFileRead::Missing);
    EXPECT_TRUE(none.empty() && none2.empty());
    WriteBytes(dir.path() + "/file", "x");
    EXPECT_EQ(LoadStartupRules(dir.path() + "/file/kelvane.cfg", none, none2).outcome,
              RuleFileRead::Incomplete);
}

TEST(RuleFileText, Lines) {
    EXPECT_EQ(RuleFileText({}, {}), "");
    EXPECT_EQ(RuleFileText({"C:/WINDOWS", "", "/SYSTEM"}, {".BAK", "/TEMP/", ""}),
              "<NODEL> C:/WINDOWS\n<NODEL> /SYSTEM\n<XDEL> .BAK\n<XDEL> /TEMP/\n");
    // Nothing but empty rules is filtered: the close sequence tidies before it saves.
    EXPECT_EQ(RuleFileText({"A", "A"}, {"b c"}), "<NODEL> A\n<NODEL> A\n<XDEL> b c\n");
}

TEST(SaveRuleFile, WritesAndReadsBack) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.cfg";
    const RuleList nodel = {"/HOME/ME/KEEP", "テンプ\xFF", "/SYSTEM"};
    const RuleList xdel = {".BAK", "/TEMP/", "~"};
    ASSERT_TRUE(SaveRuleFile(path, nodel, xdel));
    EXPECT_EQ(ReadBytes(path), RuleFileText(nodel, xdel));
    RuleList nodelRead;
    RuleList xdelRead;
    LoadRuleFile(path, nodelRead, xdelRead, true);
    EXPECT_EQ(nodelRead, nodel);
    EXPECT_EQ(xdelRead, xdel);

    // Both lists empty: the file is emptied, not removed.
    ASSERT_TRUE(SaveRuleFile(path, {}, {""}));
    EXPECT_TRUE(PathExists(path));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"kelvane.cfg"});
}

// As an ordinary user (root writes into any folder): in a folder that takes no new file, a
// writable rule file is written in place; a read-only one keeps its rules.
TEST(SaveRuleFile, FolderWithoutWriteAccess) {
    test::TempDir dir;
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string folder = dir.Folder("locked");
        const std::string file = folder + "/kelvane.cfg";
        const std::string readOnly = folder + "/read-only.cfg";
        WriteBytes(file, "<XDEL> /OLD\n");
        WriteBytes(readOnly, "<XDEL> /OLD\n");
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        EXPECT_TRUE(SaveRuleFile(file, {"/KEEP"}, {"/NEW"}));
        EXPECT_EQ(ReadBytes(file), "<NODEL> /KEEP\n<XDEL> /NEW\n");
        EXPECT_FALSE(SaveRuleFile(readOnly, {}, {"/NEW"}));
        EXPECT_EQ(ReadBytes(readOnly), "<XDEL> /OLD\n");
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"kelvane.cfg", "read-only.cfg"}));
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// A FIFO or a link to a device in place of the rule file is never replaced.
TEST(SaveRuleFile, NotARegularFile) {
    test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/null.cfg";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    const auto end = test::RunInChild(test::ChildOptions::Within(std::chrono::seconds(10)), [&] {
        EXPECT_FALSE(SaveRuleFile(fifo, {"/A"}, {}));
        EXPECT_FALSE(SaveRuleFile(link, {"/A"}, {}));
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"fifo.cfg", "null.cfg"}));
}

TEST(FileReadError, Message) {
    EXPECT_EQ(FileReadError("/opt/kelvane/kelvane.cfg"),
              "ファイル/opt/kelvane/kelvane.cfgを読み込めません");
}

TEST(RuleFileWriteError, Message) {
    EXPECT_EQ(RuleFileWriteError("/opt/kelvane/kelvane.cfg"),
              "ファイル/opt/kelvane/kelvane.cfgに書き込めません");
    EXPECT_EQ(RuleFileWriteError(""), "ファイルに書き込めません");
}

}  // namespace
}  // namespace kelvane
