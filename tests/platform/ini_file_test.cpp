/*
 * Checks number parsing, reading and writing of INI text, mostly on strings in memory, with one
 * test going through real files. Tables drive most of it: a text goes into an IniFile, values are
 * read or written by section and key, and the outcome is compared as a value or as the whole text.
 * Comparing the whole text byte for byte is what shows that a write left the other lines alone.
 * Writes change only the object until Save puts its text on disk.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// The whole text has to be a number: decimal, or hexadecimal after 0x or $, with a sign allowed
// only in front of the prefix, so "-0x10" is -16 while "$-10" is refused. Values outside int are
// refused and not wrapped: 0x7FFFFFFF passes, but 0x80000000 is 2147483648, one too many, and
// gives no value.
TEST(ParseIniInteger, ValidAndInvalidTexts) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"640", 640},
        {"-3", -3},
        {"+7", 7},
        {"007", 7},
        {"0x300", 768},
        {"0X1f", 31},
        {"$FF", 255},
        {"$ff", 255},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x7FFFFFFF", 2147483647},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"0x", std::nullopt},
        {"0X", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--3", std::nullopt},
        {"0x1G", std::nullopt},
        {"1 2", std::nullopt},
        {" 5", std::nullopt},  // blanks are the INI reader's business, not the number's
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"x10", std::nullopt},
        {"$-10", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x80000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\xEF\xBC\x95", std::nullopt},  // a full-width digit five
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

// Every file reads back to its own bytes until something is written.
TEST(IniFile, KeepsTheBytesOfAnyFile) {
    using namespace std::string_literals;
    // The s suffix keeps each literal's full length. Without it a string built from the literal
    // would stop at the first NUL, and the cases with a NUL inside would test only their
    // beginning.
    const std::string texts[] = {
        ""s,
        "\n"s,
        "[KELVANE]\nposX=1\n"s,
        "[KELVANE]\r\nposX=1\r\n"s,
        "no line end at the end"s,
        "; comment\n\n[A]\nkey = value ; not a comment\n\n\n[B]\r\nmixed\n"s,
        "\xEF\xBB\xBF[KELVANE]\nMIRROR=/data\n"s,
        "bytes \xFF\xFE\x00 and a NUL\n"s,
        "[KELVANE]\rposX=1\r"s,  // CR-only line ends
        "[A]\r\na=1\rb=2\n\r\n\r"s,
        "[KELVANE]\nMIRROR=/x/n\0zz\n"s,
    };
    for (const auto& text : texts) {
        EXPECT_EQ(IniFile(text).Text(), text);
    }
}

TEST(IniFile, ReadsValues) {
    const std::string text =
        "top=before any section\n"
        "[Other]\n"
        "posX=99\n"
        "[kelvane]\r\n"
        "; posY=77\n"
        "# width=55\n"
        "POSX=12\r\n"
        "posX=13\n"
        "  height  =  480  \n"
        "CFG_FILE=\n"
        "MIRROR=\"  /with blanks  \"\n"
        "quoted=\"\"\n"
        "half=\"open\n"
        "noequals\n"
        "=no key\n"
        "path=/a=b\n"
        "[ KELVANE ]\n"
        "SPriority=64\n"
        "[Next]\n"
        "DPriority=128\n";
    const IniFile ini(text);
    // Only the first section of a repeated name is searched, which is why SPriority is not found.
    // One enclosing pair of quotes is removed and protects the blanks inside it, while a lone
    // opening quote, as in half, stays part of the value. An absent key gives nullopt, which
    // differs from the empty string of a present but empty key.
    const struct {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"KELVANE", "posX", "12"},           // letter case of keys and sections does not count
        {"KELVANE", "posx", "12"},           // the first of two keys wins
        {"Other", "posX", "99"},             // each section has its own keys
        {"KELVANE", "posY", std::nullopt},   // commented out
        {"KELVANE", "width", std::nullopt},  // commented out
        {"KELVANE", "height", "480"},        // blanks around key and value
        {"KELVANE", "CFG_FILE", ""},         // present but empty
        {"KELVANE", "MIRROR", "  /with blanks  "},
        {"KELVANE", "quoted", ""},
        {"KELVANE", "half", "\"open"},
        {"KELVANE", "noequals", std::nullopt},
        {"KELVANE", "path", "/a=b"},  // the first '=' ends the key
        {"KELVANE", "top", std::nullopt},
        {"KELVANE", "SPriority", std::nullopt},  // only in the second KELVANE section
        {"KELVANE", "DPriority", std::nullopt},
        {"Next", "DPriority", "128"},
        {"Missing", "posX", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini.ReadInteger("KELVANE", "height", 1), 480);
    // The key is present, but its empty value is not a number, so the default is returned.
    EXPECT_EQ(ini.ReadInteger("KELVANE", "CFG_FILE", 1), 1);
    EXPECT_EQ(ini.ReadString("KELVANE", "missing", "fallback"), "fallback");
}

// One row of a writer table. The writes go in order to the same IniFile, so a later one meets the
// text left by the earlier ones: in the "new file" case the first write creates the section and
// the second adds its line below. The after text is the whole expected file, not just the changed
// line.
struct WriteCase {
    const char* name;
    std::string before;
    std::vector<std::pair<std::string, std::string>> writes;  // KELVANE keys
    std::string after;
};

// LF, CR LF and a lone CR all end a line, in any mix; a value ends at its first NUL byte.
TEST(IniFile, LineEndsAndNulBytes) {
    using namespace std::string_literals;
    // The value is cut at the NUL before quotes are looked at: the quoted case leaves "/x without
    // its closing quote, so the opening one is kept. In the same way posX=7, NUL, 9 reads as 7 and
    // not 79.
    const struct {
        const char* name;
        std::string text;
        std::string mirror;
        int posX;
    } cases[] = {
        {"LF", "[KELVANE]\nMIRROR=/data\nposX=7\n"s, "/data", 7},
        {"CR LF", "[KELVANE]\r\nMIRROR=/data\r\nposX=7\r\n"s, "/data", 7},
        {"CR only", "[KELVANE]\rMIRROR=/data\rposX=7\r"s, "/data", 7},
        {"CR only, no last line end", "[Other]\rposX=1\r[KELVANE]\rMIRROR=/data\rposX=7"s, "/data",
         7},
        {"mixed", "[KELVANE]\rMIRROR=/data\r\nposX=7\n"s, "/data", 7},
        {"NUL ends the value",
         "[KELVANE]\nMIRROR=/x/n\0zz\nposX=7\0"
         "9\n"s,
         "/x/n", 7},
        {"NUL inside quotes", "[KELVANE]\rMIRROR=\"/x\0\"\rposX=7\r"s, "\"/x", 7},
    };
    for (const auto& c : cases) {
        const IniFile ini(c.text);
        EXPECT_EQ(ini.ReadString("KELVANE", "MIRROR", "default"), c.mirror) << c.name;
        EXPECT_EQ(ini.ReadInteger("KELVANE", "posX", -1), c.posX) << c.name;
    }
}

// The writer keeps the file's own line ends; a changed value drops what stood after a NUL
// in the old one.
TEST(IniFile, WriterKeepsTheFilesLineEnds) {
    using namespace std::string_literals;
    // Added lines take the style of the first line end in the file, even where the section uses
    // another: after "; c" with CR LF, posY=5 gets CR LF although posX=1 above it ends in LF.
    // Existing line ends are not converted.
    const WriteCase cases[] = {
        {"CR only",
         "[KELVANE]\rposX=1\r[Other]\ra=b",
         {{"posX", "2"}, {"posY", "3"}, {"MIRROR", "/m"}},
         "[KELVANE]\rposX=2\rposY=3\rMIRROR=/m\r[Other]\ra=b"},
        {"CR only, new section",
         "[Other]\ra=b",
         {{"posX", "4"}},
         "[Other]\ra=b\r[KELVANE]\rposX=4\r"},
        {"first line end counts",
         "; c\r\n[KELVANE]\nposX=1\n",
         {{"posY", "5"}},
         "; c\r\n[KELVANE]\nposX=1\nposY=5\r\n"},
        {"NUL tail of the old value goes",
         "[KELVANE]\nMIRROR=/x/n\0zz\nposX=1\n"s,
         {{"MIRROR", "/y"}},
         "[KELVANE]\nMIRROR=/y\nposX=1\n"},
    };
    for (const auto& c : cases) {
        IniFile ini(c.before);
        for (const auto& [key, value] : c.writes) {
            EXPECT_TRUE(ini.WriteString("KELVANE", key, value)) << c.name;
        }
        EXPECT_EQ(ini.Text(), c.after) << c.name;
    }
}

TEST(IniFile, ByteOrderMarkBeforeTheFirstSection) {
    // The three mark bytes stand directly before the bracket. If they counted as part of the line,
    // no KELVANE header would be recognised and the default 0 would come back.
    const IniFile ini("\xEF\xBB\xBF[KELVANE]\nposX=5\n");
    EXPECT_EQ(ini.ReadInteger("KELVANE", "posX", 0), 5);
}

TEST(IniFile, WritesOnlyTheKeysLines) {
    // A changed line keeps its key spelling and the blanks around '=', but the blank after the old
    // value goes: "POSX = 1 " becomes "POSX = 10". Adding a line after an unterminated last line
    // supplies the missing line end, while changing that last line does not. Quotes are added
    // where the reader would otherwise strip something: edge blanks, or an enclosing pair, so "q"
    // is stored as ""q"" and loses just the outer pair when read.
    const WriteCase cases[] = {
        {"new file",
         "",
         {{"CFG_FILE", "/x/kelvane.cfg"}, {"posX", "1"}},
         "[KELVANE]\nCFG_FILE=/x/kelvane.cfg\nposX=1\n"},
        {"value changed in place, spelling and blanks kept",
         "; mine\n[kelvane]\nPOSX = 1 \nwidth=2\n",
         {{"posX", "10"}},
         "; mine\n[kelvane]\nPOSX = 10\nwidth=2\n"},
        {"missing key after the section's last line, before blank lines",
         "[KELVANE]\nposX=1\n\n[Other]\na=b\n",
         {{"posY", "2"}},
         "[KELVANE]\nposX=1\nposY=2\n\n[Other]\na=b\n"},
        {"missing section at the end",
         "[Other]\na=b",
         {{"posX", "3"}},
         "[Other]\na=b\n[KELVANE]\nposX=3\n"},
        {"CR LF file stays CR LF",
         "[KELVANE]\r\nposX=1\r\n",
         {{"posX", "4"}, {"posY", "5"}},
         "[KELVANE]\r\nposX=4\r\nposY=5\r\n"},
        {"last line without a line end",
         "[KELVANE]\nposX=1",
         {{"posY", "6"}},
         "[KELVANE]\nposX=1\nposY=6\n"},
        {"last line without a line end changed",
         "[KELVANE]\nposX=1",
         {{"posX", "7"}},
         "[KELVANE]\nposX=7"},
        {"only the first of two keys",
         "[KELVANE]\nposX=1\nposX=2\n",
         {{"posX", "8"}},
         "[KELVANE]\nposX=8\nposX=2\n"},
        {"empty value", "[KELVANE]\nCFG_FILE=/a\n", {{"CFG_FILE", ""}}, "[KELVANE]\nCFG_FILE=\n"},
        {"blanks at the edges quoted",
         "",
         {{"MIRROR", " /a b "}},
         "[KELVANE]\nMIRROR=\" /a b \"\n"},
        {"enclosing quotes quoted", "", {{"MIRROR", "\"q\""}}, "[KELVANE]\nMIRROR=\"\"q\"\"\n"},
        {"byte-order mark kept",
         "\xEF\xBB\xBF[KELVANE]\nposX=1\n",
         {{"posX", "9"}},
         "\xEF\xBB\xBF[KELVANE]\nposX=9\n"},
    };
    for (const auto& c : cases) {
        IniFile ini(c.before);
        for (const auto& [key, value] : c.writes) {
            EXPECT_TRUE(ini.WriteString("KELVANE", key, value)) << c.name;
        }
        EXPECT_EQ(ini.Text(), c.after) << c.name;
    }
}

TEST(IniFile, EveryValueReadsBackAsWritten) {
    const char* values[] = {
        "",     " ",     "  lead",          "trail\t", "\"",           "\"\"",        "\"a\"",
        "a\"b", "a = b", "; not a comment", "[x]",     "名前\xFF\xFE", "C:\\TOOLS\\", "x=y=z"};
    IniFile ini("[KELVANE]\nMIRROR=old\n");
    for (const char* value : values) {
        ASSERT_TRUE(ini.WriteString("KELVANE", "MIRROR", value));
        // Parses the produced text in a fresh object, so the value has to survive quoting and
        // reading and cannot come from anything the writer remembers.
        const IniFile reread(ini.Text());
        EXPECT_EQ(reread.Value("KELVANE", "MIRROR"), value) << '"' << value << '"';
    }
}

TEST(IniFile, RefusesLineBreaksInValues) {
    IniFile ini("[KELVANE]\nMIRROR=/old\n");
    // Written as it stands, this value would end at the line break and the rest would be read as a
    // new section with its own key. A lone CR is refused too, because it also ends a line. A
    // refused write leaves the text unchanged.
    EXPECT_FALSE(ini.WriteString("KELVANE", "MIRROR", "/a\n[Evil]\nx=1"));
    EXPECT_FALSE(ini.WriteString("KELVANE", "MIRROR", "/a\r"));
    EXPECT_EQ(ini.Text(), "[KELVANE]\nMIRROR=/old\n");
}

TEST(IniFile, LoadAndSave) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    IniFile ini;
    // Starts at a value other than 0, so the check below shows that a successful Load sets it.
    int error = -1;
    ASSERT_TRUE(ini.Load(path, error));  // a missing file is an empty one
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ini.Text(), "");

    test::WriteBytes(path, "[Other]\r\nkeep=1\r\n");
    ASSERT_TRUE(ini.Load(path, error));
    // The file has no KELVANE section, so one is appended at the end, with the CR LF of the
    // existing lines.
    ini.WriteInteger("KELVANE", "posX", -20);
    ASSERT_TRUE(ini.Save(path, error));
    EXPECT_EQ(test::ReadBytes(path), "[Other]\r\nkeep=1\r\n[KELVANE]\r\nposX=-20\r\n");

    // Something that exists but cannot be read is not taken for an empty file.
    dir.Folder("folder.ini");
    EXPECT_FALSE(ini.Load(dir.path() + "/folder.ini", error));
    EXPECT_EQ(error, EISDIR);
    // The failed Load dropped the text held from the earlier one, so the object does not go on
    // showing another file's content.
    EXPECT_EQ(ini.Text(), "");
    test::WriteBytes(dir.path() + "/plain", "x");
    // The parent here is a plain file, so the failure is ENOTDIR and not ENOENT; it is reported as
    // an error and not taken for a missing, and so empty, file.
    EXPECT_FALSE(ini.Load(dir.path() + "/plain/kelvane.ini", error));
    EXPECT_EQ(error, ENOTDIR);
}

}  // namespace
}  // namespace kelvane
