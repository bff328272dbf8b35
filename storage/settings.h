// The settings file: section [KELVANE] of an INI file beside the program.
#pragma once

#include <string>

namespace kelvane {

struct Settings {
    std::string ruleFilePath;  // CFG_FILE
    std::string searchRoot;    // MIRROR
    int posX = 0;
    int posY = 0;
    int width = 640;
    int height = 480;
    int sPriority = 32;  // SPriority
    int dPriority = 32;  // DPriority
};

struct SettingsPaths {
    std::string iniFilePath;          // IniFilePath
    std::string defaultRuleFilePath;  // the default of CFG_FILE
};

// The paths of both files for the program at `programPath` (from /proc/self/exe): beside the
// program, or in $XDG_CONFIG_HOME/kelvane/ when the program's folder cannot be written and
// holds no INI file yet.
SettingsPaths DeriveSettingsPaths(const std::string& programPath);

// Reads the eight keys; a missing file, section or key gives the defaults (MIRROR: the
// current directory `currentDirectory`; CFG_FILE: `defaultRuleFilePath`).
Settings LoadSettings(const std::string& iniFilePath, const std::string& defaultRuleFilePath,
                      const std::string& currentDirectory);

// Writes the eight keys in order, keeping every other section, key and line of the file.
// Returns false, leaving the old file untouched, when it cannot be written.
bool SaveSettings(const std::string& iniFilePath, const Settings& settings);

// The error text when SaveSettings fails: "%s に書き込めません" with the path.
std::string SettingsWriteError(const std::string& iniFilePath);

}  // namespace kelvane
