// Where the settings and rule files lie on Windows: beside the program when its folder takes
// files (as the program was first made), else in %APPDATA%/kelvane.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "storage/settings.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;

TEST(SettingsPathsWin, BesideTheProgramElseInAppData) {
    const TempDir dir;
    const std::string programs = dir.Folder("プログラム");
    const std::string appData = dir.Folder("AppData/Roaming");
    const SettingsEnvironment env{appData, dir.path()};
    struct Case {
        const char* label;
        std::string program;
        std::string ini;
        std::string cfg;
    };
    const std::vector<Case> cases = {
        {"writable folder", programs + "/kelvane.exe", programs + "/kelvane.ini",
         programs + "/kelvane.cfg"},
        {"renamed program", programs + "/kelvane2.old.exe", programs + "/kelvane2.ini",
         programs + "/kelvane2.cfg"},
        {"folder that does not exist", dir.path() + "/ない/kelvane.exe",
         appData + "/kelvane/kelvane.ini", appData + "/kelvane/kelvane.cfg"},
        {"path unknown", "", appData + "/kelvane/kelvane.ini", appData + "/kelvane/kelvane.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SettingsPaths paths = DeriveSettingsPaths(c.program, env);
        EXPECT_EQ(paths.iniFilePath, c.ini);
        EXPECT_EQ(paths.defaultRuleFilePath, c.cfg);
    }
}

TEST(SettingsPathsWin, TheProcessEnvironmentIsAppDataAndTheProgramPathIsItsOwn) {
    const SettingsEnvironment env = ProcessSettingsEnvironment();
    EXPECT_EQ(env.xdgConfigHome, AppDataFolder());
    ASSERT_FALSE(env.xdgConfigHome.empty());
    EXPECT_EQ(env.xdgConfigHome[1], ':');
    const std::string program = ProgramPath();
    EXPECT_TRUE(program.ends_with("/storage_tests.exe")) << program;
    EXPECT_TRUE(PathExists(program));
    EXPECT_EQ(program.find('\\'), std::string::npos);
}

TEST(SettingsWin, SavedSettingsReadBackFromAJapaneseFolder) {
    const TempDir dir;
    const std::string ini = dir.Folder("設定フォルダ") + "/kelvane.ini";
    Settings settings;
    settings.ruleFilePath = dir.path() + "/規則.cfg";
    settings.searchRoot = "C:/検索/場所";
    settings.sPriority = 64;
    ASSERT_TRUE(SaveSettings(ini, settings));
    const Settings read = LoadSettings(ini, "unused", "unused");
    EXPECT_EQ(read.ruleFilePath, settings.ruleFilePath);
    EXPECT_EQ(read.searchRoot, settings.searchRoot);
    EXPECT_EQ(read.sPriority, 64);
    // A first save in the fallback folder makes the folder.
    const std::string fallback = dir.path() + "/AppData/Roaming/kelvane/kelvane.ini";
    ASSERT_TRUE(SaveSettings(fallback, settings));
    EXPECT_EQ(LoadSettings(fallback, "x", "y").searchRoot, settings.searchRoot);
}

}  // namespace
}  // namespace kelvane
