#include "storage/rule_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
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
        EXPECT_TRUE(LoadRuleFile(path, nodel, xdel, true)) << c.name;
        EXPECT_EQ(nodel, c.nodel) << c.name;
        EXPECT_EQ(xdel, c.xdel) << c.name;
    }
}

TEST(LoadRuleFile, UnreadableFilesAddNothing) {
    test::TempDir dir;
    const RuleList before = {"KEEP"};
    for (const std::string& path : {""s, dir.path() + "/missing.cfg", dir.path()}) {
        RuleList nodel = before;
        RuleList xdel = before;
        LoadRuleFile(path, nodel, xdel, false);
        EXPECT_EQ(nodel, before) << path;
        EXPECT_EQ(xdel, before) << path;
    }
    RuleList nodel;
    RuleList xdel;
    EXPECT_FALSE(LoadRuleFile(dir.path() + "/missing.cfg", nodel, xdel, false));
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

TEST(SaveRuleFile, FailuresLeaveTheOldFileWhole) {
    test::TempDir dir;
    const std::string old = "<NODEL> /KEEP\n";
    const std::string file = dir.path() + "/kelvane.cfg";
    WriteBytes(file, old);
    dir.Folder("folder.cfg");
    const std::string paths[] = {
        "",                                   // CFG_FILE= left empty
        dir.path() + "/missing/kelvane.cfg",  // folder missing: never made
        file + "/kelvane.cfg",                // a file where a folder should be
        dir.path() + "/folder.cfg",           // a folder in place of the file
    };
    for (const auto& path : paths) {
        EXPECT_FALSE(SaveRuleFile(path, {"/NEW"}, {})) << path;
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"folder.cfg", "kelvane.cfg"}));
    EXPECT_TRUE(FolderNames(dir.path() + "/folder.cfg").empty());

    // A full disk part way through the new file.
    RuleList many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back(std::string("/RULE").append(std::to_string(i)));
    }
    {
        test::FileSizeLimit limit(old.size() + 100);
        if (!limit.Active()) {
            GTEST_SKIP() << "cannot set a file-size limit";
        }
        EXPECT_FALSE(SaveRuleFile(file, many, {}));
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"folder.cfg", "kelvane.cfg"}));
}

TEST(SaveRuleFile, FolderWithoutWriteAccess) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    test::TempDir dir;
    const std::string folder = dir.Folder("locked");
    const std::string file = folder + "/kelvane.cfg";
    WriteBytes(file, "<XDEL> /OLD\n");
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(SaveRuleFile(file, {}, {"/NEW"}));
    EXPECT_EQ(ReadBytes(file), "<XDEL> /OLD\n");
}

TEST(RuleFileWriteError, Message) {
    EXPECT_EQ(RuleFileWriteError("/opt/kelvane/kelvane.cfg"),
              "ファイル/opt/kelvane/kelvane.cfgに書き込めません");
    EXPECT_EQ(RuleFileWriteError(""), "ファイルに書き込めません");
}

}  // namespace
}  // namespace kelvane
