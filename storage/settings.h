// The settings file: section [KELVANE] of an INI file beside the program.
#pragma once

#include <string>

namespace kelvane {

// The eight settings, with the values a missing key gives, except for the two paths, whose
// defaults LoadSettings takes as arguments.
struct Settings {
    std::string ruleFilePath;  // CFG_FILE: RuleFilePath
    std::string searchRoot;    // MIRROR: SearchRoot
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

// Where the fallback folder of the settings comes from.
struct SettingsEnvironment {
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; ignored unless an absolute path
    std::string home;           // the user's home folder
};

// The environment of this process ($XDG_CONFIG_HOME, $HOME or the password database).
SettingsEnvironment ProcessSettingsEnvironment();

// The names of both files for the program file `programPath` (the running program's path,
// platform ProgramPath()): its file name with everything after the first '.' replaced by
// "ini" and by "cfg" ("kelvane.old.bin" gives kelvane.ini and kelvane.cfg), or kelvane.ini
// and kelvane.cfg when the name has no '.' (as the installed "kelvane" has).
//
// Both files lie in the program's folder ("/" + name for a program in the root), unless that
// folder cannot be written and holds no INI file of that name yet: then both lie in
// $XDG_CONFIG_HOME/kelvane/, or ~/.config/kelvane/ when $XDG_CONFIG_HOME is unset, empty or
// relative. The folder is looked at, never made; SaveSettings makes it when it saves. An
// empty `programPath` (the path could not be read) goes to that folder at once, and so does a
// program in one of the system's program folders (/usr/bin, /usr/local/bin, ... where a
// package installs it), whoever runs it: root could write there, but files the package
// manager does not own have no place in such a folder. When no home is known either, the
// files stay beside the program.
SettingsPaths DeriveSettingsPaths(const std::string& programPath, const SettingsEnvironment& env);
// The same in the environment of this process.
SettingsPaths DeriveSettingsPaths(const std::string& programPath);

// Reads the eight keys of section KELVANE. A missing or unreadable file, a missing section or
// a missing key gives the default: CFG_FILE `defaultRuleFilePath`, MIRROR `currentDirectory`
// (the process's current directory at start-up, platform CurrentDirectory()), the others as
// in Settings. A key that is present but empty gives an empty text. Integers are decimal, or
// hexadecimal after "0x", "0X" or "$", as ParseIniInteger reads them; any other value
// (posX=abc, "12abc", "0x", too large) gives the key's default. Values are taken without a
// range check: SPriority=5 stays 5.
//
// A file that is there but cannot be read in full (no access, a folder, FIFO or device in its
// place, a failed read) gives every default too; the second form then sets `readError` (an
// errno value or kNotRegularFile) for the caller to report, else 0. Nothing blocks.
Settings LoadSettings(const std::string& iniFilePath, const std::string& defaultRuleFilePath,
                      const std::string& currentDirectory);
Settings LoadSettings(const std::string& iniFilePath, const std::string& defaultRuleFilePath,
                      const std::string& currentDirectory, int& readError);

// Writes the eight keys in order (CFG_FILE, MIRROR, posX, posY, width, height, SPriority,
// DPriority; integers in decimal) and keeps every other section, key, comment and line of
// the file as it was. A new file reads "[KELVANE]" and then the eight "key=value" lines. The
// file's folder is made when it is missing (the fallback folder at the first save).
//
// All or nothing: the file is replaced through ReplaceFile, so on any failure (folder and
// file not writable, a folder, FIFO or device in its place, a full disk, an existing file
// that cannot be read and so cannot be kept) false is returned and the old file stays whole.
// A text holding a CR or LF byte, which no INI line can hold, fails the same way: nothing is
// written, so nothing is reported as saved that was not. Thread: any.
bool SaveSettings(const std::string& iniFilePath, const Settings& settings);

// The error text when SaveSettings fails: "%s に書き込めません" with the path.
std::string SettingsWriteError(const std::string& iniFilePath);

}  // namespace kelvane
