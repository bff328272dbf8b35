/*
 * Checks how settings are read from an INI file, how they are written back and where that file is
 * looked for, using real files in temporary folders. Load results are mostly compared whole with
 * an expected struct built from the defaults, so a stray change in another field shows too. The
 * save tests also compare the file's bytes, because comments, foreign sections and line ends have
 * to survive. The path tests pass in the program's path and the environment as arguments. Cases
 * that hang on permissions or could block run in a forked child, and the parent checks how it
 * ended.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "storage/rule_file.h"
#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::FolderNames;
using test::ReadBytes;
using test::WriteBytes;

// Fallbacks for an absent CFG_FILE and MIRROR. The tests compare them only as text, and since they
// differ, swapped arguments would show.
constexpr const char* kDefaultRules = "/opt/kelvane/kelvane.cfg";
constexpr const char* kCurrent = "/home/me/work";

Settings LoadText(const test::TempDir& dir, const std::string& text) {
    const std::string path = dir.path() + "/kelvane.ini";
    WriteBytes(path, text);
    return LoadSettings(path, kDefaultRules, kCurrent);
}

// Non-fatal checks, so one run reports every field that differs. A field added to Settings needs a
// line here, or a difference in it goes unseen.
void ExpectSame(const Settings& got, const Settings& want, const std::string& context) {
    EXPECT_EQ(got.ruleFilePath, want.ruleFilePath) << context;
    EXPECT_EQ(got.searchRoot, want.searchRoot) << context;
    EXPECT_EQ(got.posX, want.posX) << context;
    EXPECT_EQ(got.posY, want.posY) << context;
    EXPECT_EQ(got.width, want.width) << context;
    EXPECT_EQ(got.height, want.height) << context;
    EXPECT_EQ(got.sPriority, want.sPriority) << context;
    EXPECT_EQ(got.dPriority, want.dPriority) << context;
}

// Only the two paths are set, as LoadSettings takes their fallbacks from its caller; the numbers
// stay as Settings initialises them.
Settings Defaults() {
    Settings settings;
    settings.ruleFilePath = kDefaultRules;
    settings.searchRoot = kCurrent;
    return settings;
}

TEST(LoadSettings, DefaultsWithoutAFile) {
    test::TempDir dir;
    // Four ways to have no file: missing from its folder, its folder missing too, a path that
    // names a folder, and an empty path.
    for (const std::string& path :
         {dir.path() + "/kelvane.ini", dir.path() + "/no/kelvane.ini", dir.path(), std::string()}) {
        const Settings settings = LoadSettings(path, kDefaultRules, kCurrent);
        ExpectSame(settings, Defaults(), path);
        // Both sides of ExpectSame start from the initialisers in Settings, so only these literals
        // catch a changed default.
        EXPECT_EQ(settings.posX, 0);
        EXPECT_EQ(settings.width, 640);
        EXPECT_EQ(settings.height, 480);
        EXPECT_EQ(settings.sPriority, 32);
        EXPECT_EQ(settings.dPriority, 32);
    }
}

TEST(LoadSettings, Values) {
    test::TempDir dir;
    // Each `expect` edits a copy of the defaults, and an empty one means the text must change
    // nothing. A number has to fill its whole value and fit an int: 12abc, a bare 0x, 1.5, an
    // empty value and 99999999999 all leave the default. Keys under [Other] are ignored, while
    // section and key names match in any letter case.
    const struct {
        const char* text;
        void (*expect)(Settings&);
    } cases[] = {
        {"[KELVANE]\nposX=abc\n", [](Settings&) {}},
        {"[KELVANE]\nwidth=0x300\n", [](Settings& s) { s.width = 768; }},
        {"[KELVANE]\nwidth=0X300\nheight=$1E0\n",
         [](Settings& s) {
             // 0X300 is 3 * 256 = 768, so the upper-case prefix counts as hexadecimal too.
             s.width = 768;
             s.height = 480;
         }},
        {"[KELVANE]\nSPriority=5\nDPriority=64\n",
         [](Settings& s) {
             s.sPriority = 5;
             s.dPriority = 64;
         }},
        {"[KELVANE]\nCFG_FILE=\nMIRROR=\n",
         [](Settings& s) {
             // A path key that is present but empty gives an empty path; the fallback is for an
             // absent key.
             s.ruleFilePath.clear();
             s.searchRoot.clear();
         }},
        {"[KELVANE]\r\nCFG_FILE=/x/r.cfg\r\nMIRROR=/data\r\nposX=-3\r\nposY=+7\r\n",
         [](Settings& s) {
             // With CRLF line ends the '\r' belongs to the line end and must not stay on the path.
             s.ruleFilePath = "/x/r.cfg";
             s.searchRoot = "/data";
             s.posX = -3;
             s.posY = 7;
         }},
        {"[KELVANE]\nposX = 12 \nwidth=\t800\n",  // blanks a hand-edit may leave
         [](Settings& s) {
             s.posX = 12;
             s.width = 800;
         }},
        {"[KELVANE]\nposX=12abc\nposY=0x\nwidth=99999999999\nheight=\nSPriority=1.5\n",
         [](Settings&) {}},
        {"[Other]\nposX=5\n[KELVANE]\n", [](Settings&) {}},
        {"[kelvane]\nPOSX=9\n", [](Settings& s) { s.posX = 9; }},
    };
    for (const auto& c : cases) {
        Settings want = Defaults();
        c.expect(want);
        ExpectSame(LoadText(dir, c.text), want, c.text);
    }
}

// Fixes the layout of a new file: the section line, then the keys in this order. sPriority is left
// at its default and still written, so a save does not skip unchanged values.
TEST(SaveSettings, NewFileAsWritten) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    Settings settings;
    settings.ruleFilePath = "/opt/tools/kelvane.cfg";
    settings.searchRoot = "/data";
    settings.posX = 244;
    settings.posY = 113;
    settings.width = 652;
    settings.height = 620;
    settings.dPriority = 64;
    ASSERT_TRUE(SaveSettings(path, settings));
    EXPECT_EQ(ReadBytes(path),
              "[KELVANE]\n"
              "CFG_FILE=/opt/tools/kelvane.cfg\n"
              "MIRROR=/data\n"
              "posX=244\n"
              "posY=113\n"
              "width=652\n"
              "height=620\n"
              "SPriority=32\n"
              "DPriority=64\n");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"kelvane.ini"});
}

TEST(SaveSettings, KeepsEverythingElseOfTheFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    // What a careless rewrite would damage: a posX in another section, blanks around '=', a
    // comment, an unknown key, CRLF line ends and a last line without one.
    WriteBytes(path,
               "; my settings\r\n"
               "\r\n"
               "[Window]\r\n"
               "posX=1\r\n"
               "\r\n"
               "[KELVANE]\r\n"
               "MIRROR = /old\r\n"
               "; keep this note\r\n"
               "extra=mine\r\n"
               "posX=-5\r\n"
               "\r\n"
               "[Tail]\r\n"
               "a=b");
    Settings settings = LoadSettings(path, kDefaultRules, kCurrent);
    EXPECT_EQ(settings.searchRoot, "/old");
    EXPECT_EQ(settings.posX, -5);
    settings.searchRoot = "/new";
    settings.posX = -6;
    ASSERT_TRUE(SaveSettings(path, settings));
    // Keys already present change only in their value, on their own line. The six missing ones
    // follow the section's last key, before the blank line that precedes [Tail], and take the
    // file's CRLF. The posX in [Window] stays 1, and "a=b" still has no line end.
    EXPECT_EQ(ReadBytes(path),
              "; my settings\r\n"
              "\r\n"
              "[Window]\r\n"
              "posX=1\r\n"
              "\r\n"
              "[KELVANE]\r\n"
              "MIRROR = /new\r\n"
              "; keep this note\r\n"
              "extra=mine\r\n"
              "posX=-6\r\n"
              "CFG_FILE=/opt/kelvane/kelvane.cfg\r\n"
              "posY=0\r\n"
              "width=640\r\n"
              "height=480\r\n"
              "SPriority=32\r\n"
              "DPriority=32\r\n"
              "\r\n"
              "[Tail]\r\n"
              "a=b");
    // Saving what was just read changes nothing.
    const std::string once = ReadBytes(path);
    // The fallbacks differ on purpose: CFG_FILE and MIRROR are both in the file by now, so
    // "/other" reaching the result would change the bytes.
    ASSERT_TRUE(SaveSettings(path, LoadSettings(path, "/other", "/other")));
    EXPECT_EQ(ReadBytes(path), once);
}

TEST(SaveSettings, ValuesReadBackAsSaved) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    Settings settings;
    settings.ruleFilePath = "";  // CFG_FILE= stays empty
    // Blanks at both ends, non-ASCII text, a byte that is never valid in UTF-8 and characters with
    // a meaning in INI syntax must all come back unchanged.
    settings.searchRoot = " /名前 \xFF with=and;#[] ";
    // The smallest 32-bit int, written as a difference because 2147483648 itself does not fit an
    // int.
    settings.posX = -2147483647 - 1;
    settings.posY = 2147483647;
    settings.width = 0;
    settings.height = -1;
    settings.sPriority = 5;  // no range check: kept as it is
    settings.dPriority = 256;
    ASSERT_TRUE(SaveSettings(path, settings));
    ExpectSame(LoadSettings(path, kDefaultRules, kCurrent), settings, "round trip");
    // The line breaks in the pattern tie it to a whole line, so a value such as 50 would not
    // match.
    EXPECT_NE(ReadBytes(path).find("\nSPriority=5\n"), std::string::npos);
    EXPECT_NE(ReadBytes(path).find("\nCFG_FILE=\n"), std::string::npos);
}

// Follows an empty CFG_FILE into the rule file functions: no default path steps in, so both
// reading and writing fail, and the message names no path.
TEST(SaveSettings, EmptyRuleFilePathMakesTheRuleFileFail) {
    test::TempDir dir;
    const Settings settings = LoadText(dir, "[KELVANE]\nCFG_FILE=\n");
    EXPECT_EQ(settings.ruleFilePath, "");
    RuleList nodel;
    RuleList xdel;
    EXPECT_EQ(LoadRuleFile(settings.ruleFilePath, nodel, xdel, true).outcome,
              RuleFileRead::Missing);
    EXPECT_FALSE(SaveRuleFile(settings.ruleFilePath, {"/A"}, {}));
    EXPECT_EQ(RuleFileWriteError(settings.ruleFilePath), "ファイルに書き込めません");
}

// Neither config nor config/kelvane exists yet, so the save has to make both levels.
TEST(SaveSettings, MakesTheFolderOfTheFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/config/kelvane/kelvane.ini";
    ASSERT_TRUE(SaveSettings(path, Settings{}));
    EXPECT_EQ(LoadSettings(path, "", "").width, 640);
}

// As an ordinary user (root reads and writes regardless of permissions).
TEST(SaveSettings, UnreadableOrLockedFile) {
    test::TempDir dir;
    // The files are made inside the child so that it owns them and may change their modes.
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string old = "[Other]\nkeep=me\n";
        // A file that cannot be read is reported and not overwritten with only our section.
        const std::string unreadable = dir.path() + "/unreadable.ini";
        WriteBytes(unreadable, old);
        // Mode 0200 still allows writing, so the refused save below has to come from the failed
        // read, not from a failed open for writing.
        ASSERT_EQ(chmod(unreadable.c_str(), 0200), 0);
        int readError = 0;
        ExpectSame(LoadSettings(unreadable, kDefaultRules, kCurrent, readError), Defaults(),
                   "unreadable");
        EXPECT_EQ(readError, EACCES);
        EXPECT_FALSE(SaveSettings(unreadable, Settings{}));
        // ReadBytes returns an empty string for a file it cannot open, so the file must be
        // readable again before the comparison.
        ASSERT_EQ(chmod(unreadable.c_str(), 0600), 0);
        EXPECT_EQ(ReadBytes(unreadable), old);

        // In a folder that takes no new file, a writable file is written in place; a
        // read-only one is not written.
        const std::string folder = dir.Folder("locked");
        const std::string writable = folder + "/kelvane.ini";
        const std::string readOnly = folder + "/read-only.ini";
        WriteBytes(writable, old);
        WriteBytes(readOnly, old);
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        // Locked only after both files exist. From here on no temporary file can be made in the
        // folder or renamed over the old one.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        Settings settings = Defaults();
        settings.posX = 31;
        EXPECT_TRUE(SaveSettings(writable, settings));
        ExpectSame(LoadSettings(writable, "", "", readError), settings, "in place");
        // readError still held EACCES from the first load, so this also shows that a successful
        // load resets it.
        EXPECT_EQ(readError, 0);
        EXPECT_EQ(ReadBytes(writable).substr(0, old.size()), old);
        EXPECT_FALSE(SaveSettings(readOnly, settings));
        EXPECT_EQ(ReadBytes(readOnly), old);
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"kelvane.ini", "read-only.ini"}));
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// A FIFO, or a link to a device, in place of the file: start-up reports it and takes the
// defaults without blocking, the save fails and leaves it as it was. In a child with a
// deadline, so that a blocking open fails the test instead of hanging it.
TEST(SaveSettings, NotARegularFile) {
    test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/null.ini";
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
    const auto end = test::RunInChild(test::ChildOptions::Within(std::chrono::seconds(10)), [&] {
        for (const std::string& path : {fifo, link}) {
            int readError = 0;
            ExpectSame(LoadSettings(path, kDefaultRules, kCurrent, readError), Defaults(), path);
            EXPECT_EQ(readError, kNotRegularFile) << path;
            EXPECT_FALSE(SaveSettings(path, Defaults())) << path;
        }
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
    struct stat st {};
    // lstat looks at the entry itself. A save that renamed a new file over the FIFO or the link
    // would leave a regular file here.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The link's target is checked as well: a save that followed the link and replaced what it
    // points to could, as root, destroy the device.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A text no line can hold (a search folder picked with a newline in its name) fails the
// whole save: the file keeps every old value, and nothing is reported as saved.
TEST(SaveSettings, LineBreakInAValueFailsTheSave) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    const std::string old = "[KELVANE]\nMIRROR=/old\nposX=1\n";
    for (const std::string root : {"/data/two\nlines", "/data/cr\r", "\n"}) {
        WriteBytes(path, old);
        Settings settings = Defaults();
        settings.searchRoot = root;
        // A valid change beside the bad value: a save that only skipped the bad line would leave
        // posX=2 in the file.
        settings.posX = 2;
        EXPECT_FALSE(SaveSettings(path, settings));
        EXPECT_EQ(ReadBytes(path), old);
        settings = Defaults();
        settings.ruleFilePath = root;
        EXPECT_FALSE(SaveSettings(path, settings));
        EXPECT_EQ(ReadBytes(path), old);
    }
    // Where no file existed, the failed save must not leave a new or partial one; the folder
    // listing below checks that.
    EXPECT_FALSE(SaveSettings(dir.path() + "/new.ini", [] {
        Settings settings;
        settings.searchRoot = "/a\nb";
        return settings;
    }()));
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"kelvane.ini"});
}

// A file written with CR-only line ends reads every key and keeps its line ends.
TEST(SaveSettings, CrOnlyFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    // If only '\n' ended a line, this whole text would be a single line and no key would be found.
    WriteBytes(path, "[Other]\rkeep=1\r[KELVANE]\rMIRROR=/data\rwidth=800\rSPriority=64\r");
    const Settings read = LoadSettings(path, kDefaultRules, kCurrent);
    EXPECT_EQ(read.searchRoot, "/data");
    EXPECT_EQ(read.width, 800);
    EXPECT_EQ(read.sPriority, 64);
    ASSERT_TRUE(SaveSettings(path, read));
    // The three keys present keep their places, and the five missing ones follow in the usual
    // order, each ended by CR.
    EXPECT_EQ(ReadBytes(path),
              "[Other]\rkeep=1\r[KELVANE]\rMIRROR=/data\rwidth=800\rSPriority=64\r"
              "CFG_FILE=/opt/kelvane/kelvane.cfg\rposX=0\rposY=0\rheight=480\rDPriority=32\r");
}

// MIRROR=/x/n\0zz: the folder searched is /x/n, and the save writes /x/n.
TEST(LoadSettings, ValueEndsAtANulByte) {
    using namespace std::string_literals;
    test::TempDir dir;
    // The s suffix keeps the literal's full length; as a plain character pointer the text would
    // end at the first NUL. CFG_FILE is still read, so a NUL ends the value and not the file.
    const Settings settings = LoadText(dir, "[KELVANE]\nMIRROR=/x/n\0zz\nCFG_FILE=/r\0.cfg\n"s);
    EXPECT_EQ(settings.searchRoot, "/x/n");
    EXPECT_EQ(settings.ruleFilePath, "/r");
    ASSERT_TRUE(SaveSettings(dir.path() + "/kelvane.ini", settings));
    EXPECT_EQ(ReadBytes(dir.path() + "/kelvane.ini").find('\0'), std::string::npos);
}

TEST(SettingsWriteError, Message) {
    EXPECT_EQ(SettingsWriteError("/opt/kelvane/kelvane.ini"),
              "/opt/kelvane/kelvane.ini に書き込めません");
}

TEST(DeriveSettingsPaths, NamesFromTheProgramFile) {
    test::TempDir dir;
    const std::string bin = dir.Folder("bin");
    const SettingsEnvironment env{dir.path() + "/xdg", dir.path() + "/home"};
    // The base name runs up to the first '.', so "kelvane.old.bin" gives "kelvane" and ".hidden"
    // gives an empty base and thus ".ini". A name without a '.' is not used at all: "cleaner" gets
    // the fixed name kelvane.
    const struct {
        const char* program;
        const char* ini;
        const char* cfg;
    } cases[] = {
        {"kelvane", "kelvane.ini", "kelvane.cfg"},
        {"cleaner", "kelvane.ini", "kelvane.cfg"},  // no '.': the program's own name
        {"kelvane.exe", "kelvane.ini", "kelvane.cfg"},
        {"kelvane.old.bin", "kelvane.ini", "kelvane.cfg"},  // the first '.' counts
        {"tool.x", "tool.ini", "tool.cfg"},
        {".hidden", ".ini", ".cfg"},
        {"ends.", "ends.ini", "ends.cfg"},
    };
    for (const auto& c : cases) {
        const SettingsPaths paths = DeriveSettingsPaths(bin + "/" + c.program, env);
        EXPECT_EQ(paths.iniFilePath, bin + "/" + c.ini) << c.program;
        EXPECT_EQ(paths.defaultRuleFilePath, bin + "/" + c.cfg) << c.program;
    }
}

TEST(DeriveSettingsPaths, FallbackFolder) {
    test::TempDir dir;
    const std::string home = dir.path() + "/home";
    const std::string xdg = dir.path() + "/xdg";
    // The folder not-there is never made, so nothing can be written beside the program and the
    // environment decides.
    const std::string missing = dir.path() + "/not-there/kelvane";  // cannot be written
    const struct {
        const char* name;
        SettingsEnvironment env;
        std::string folder;
    } cases[] = {
        {"XDG_CONFIG_HOME", {xdg, home}, xdg + "/kelvane"},
        {"XDG_CONFIG_HOME with a trailing slash", {xdg + "/", home}, xdg + "/kelvane"},
        {"no XDG_CONFIG_HOME", {"", home}, home + "/.config/kelvane"},
        {"relative XDG_CONFIG_HOME is ignored", {"config", home}, home + "/.config/kelvane"},
        {"no home either: beside the program", {"", ""}, dir.path() + "/not-there"},
    };
    for (const auto& c : cases) {
        const SettingsPaths paths = DeriveSettingsPaths(missing, c.env);
        EXPECT_EQ(paths.iniFilePath, c.folder + "/kelvane.ini") << c.name;
        EXPECT_EQ(paths.defaultRuleFilePath, c.folder + "/kelvane.cfg") << c.name;
    }
    // The folder is only named, not made.
    EXPECT_FALSE(PathExists(xdg));
    // With an empty program path there is neither a name nor a folder to go by: the fixed name and
    // the configuration folder are used.
    const SettingsPaths unknown = DeriveSettingsPaths("", {xdg, home});
    EXPECT_EQ(unknown.iniFilePath, xdg + "/kelvane/kelvane.ini");
}

// An installed program never keeps its files in the system's program folder, even for root,
// who may write there: they go to the configuration folder.
TEST(DeriveSettingsPaths, NeverInASystemProgramFolder) {
    test::TempDir dir;
    const std::string xdg = dir.path() + "/xdg";
    const SettingsEnvironment env{xdg, dir.path() + "/home"};
    // A folder of the same name elsewhere is an ordinary folder.
    const std::string lookalike = dir.Folder("usr/bin");
    // The lookalike path also ends in usr/bin, so comparing only the end of a path would wrongly
    // send it to the configuration folder.
    const struct {
        std::string program;
        std::string folder;
    } cases[] = {
        {"/usr/bin/kelvane", xdg + "/kelvane"},   {"/usr/local/bin/kelvane", xdg + "/kelvane"},
        {"/usr/games/kelvane", xdg + "/kelvane"}, {"/bin/kelvane", xdg + "/kelvane"},
        {lookalike + "/kelvane", lookalike},
    };
    for (const auto& c : cases) {
        const SettingsPaths paths = DeriveSettingsPaths(c.program, env);
        EXPECT_EQ(paths.iniFilePath, c.folder + "/kelvane.ini") << c.program;
        EXPECT_EQ(paths.defaultRuleFilePath, c.folder + "/kelvane.cfg") << c.program;
    }
    // With no home known there is no other place.
    EXPECT_EQ(DeriveSettingsPaths("/usr/bin/kelvane", {"", ""}).iniFilePath,
              "/usr/bin/kelvane.ini");
}

TEST(DeriveSettingsPaths, BesideTheProgramWhenWritableOrAlreadyThere) {
    test::TempDir dir;
    const SettingsEnvironment env{dir.path() + "/xdg", dir.path() + "/home"};
    const std::string bin = dir.Folder("bin");
    EXPECT_EQ(DeriveSettingsPaths(bin + "/kelvane", env).iniFilePath, bin + "/kelvane.ini");
    // A program in the root: no doubled '/' (the root may or may not be writable here).
    const SettingsPaths root = DeriveSettingsPaths("/kelvane", SettingsEnvironment{});
    // The empty environment makes the result the same either way: if the root is not writable,
    // there is no configuration folder to turn to.
    EXPECT_EQ(root.iniFilePath, "/kelvane.ini");
    EXPECT_EQ(root.defaultRuleFilePath, "/kelvane.cfg");

    // A folder the program cannot write, as an ordinary user (root writes into any folder).
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        // Made inside the child so that the child owns it and may change its mode.
        const std::string locked = dir.Folder("locked");
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        EXPECT_EQ(DeriveSettingsPaths(locked + "/kelvane", env).iniFilePath,
                  dir.path() + "/xdg/kelvane/kelvane.ini");
        // An INI file already beside the program stays in use, writable or not.
        ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
        // An empty file is enough, since its presence decides and not its content.
        WriteBytes(locked + "/kelvane.ini", "");
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        const SettingsPaths there = DeriveSettingsPaths(locked + "/kelvane", env);
        EXPECT_EQ(there.iniFilePath, locked + "/kelvane.ini");
        EXPECT_EQ(there.defaultRuleFilePath, locked + "/kelvane.cfg");
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

}  // namespace
}  // namespace kelvane
