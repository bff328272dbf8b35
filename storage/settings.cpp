#include "storage/settings.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace kelvane {

namespace {

constexpr const char* kSection = "KELVANE";

// "kelvane.old.bin" with "ini" gives "kelvane.ini": everything after the first '.' goes.
std::string FileNameFor(const std::string& programName, const char* extension) {
    const std::size_t dot = programName.find('.');
    std::string name = dot == std::string::npos ? "kelvane." : programName.substr(0, dot + 1);
    name.append(extension);
    return name;
}

// An absolute path: "/..." here; "C:/..." or "//server/share/..." on Windows, where the
// fallback folder is %APPDATA%/kelvane (held as xdgConfigHome) and the home is not used.
#ifdef _WIN32
constexpr bool kHomeFallback = false;
bool AbsolutePath(std::string_view path) {
    return (path.size() >= 3 && path[1] == ':' && path[2] == '/') || path.starts_with("//");
}
#else
constexpr bool kHomeFallback = true;
bool AbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}
#endif

std::string ConfigFolder(const SettingsEnvironment& env) {
    std::string base;
    if (AbsolutePath(env.xdgConfigHome)) {
        base = env.xdgConfigHome;
    } else if (kHomeFallback && !env.home.empty()) {
        base = JoinPath(env.home, ".config");
    } else {
        return {};
    }
    return JoinPath(base, "kelvane");
}

// The folders that packages and installs put programs in, compared whole: /usr/bin counts,
// /usr/bin/tools and /opt/usr/bin do not.
bool IsSystemProgramFolder(std::string_view folder) {
    constexpr std::string_view kFolders[] = {
        "/usr/bin",   "/usr/local/bin",   "/usr/sbin", "/usr/local/sbin",
        "/usr/games", "/usr/local/games", "/bin",      "/sbin",
    };
    return std::find(std::begin(kFolders), std::end(kFolders), folder) != std::end(kFolders);
}

}  // namespace

SettingsEnvironment ProcessSettingsEnvironment() {
    SettingsEnvironment env;
#ifdef _WIN32
    env.xdgConfigHome = AppDataFolder();
#else
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr) {
        env.xdgConfigHome = xdg;
    }
#endif
    env.home = HomeFolder();
    return env;
}

SettingsPaths DeriveSettingsPaths(const std::string& programPath, const SettingsEnvironment& env) {
    const std::size_t slash = programPath.rfind('/');
    const std::string programName =
        slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    const std::string iniName = FileNameFor(programName, "ini");
    const std::string cfgName = FileNameFor(programName, "cfg");

    const std::string configFolder = ConfigFolder(env);
    if (!programPath.empty()) {
        const std::string folder = FolderOf(programPath);
        const std::string besideIni = JoinPath(folder, iniName);
        const bool besideUsable =
            !IsSystemProgramFolder(folder) && (PathExists(besideIni) || FolderWritable(folder));
        if (besideUsable || configFolder.empty()) {
            return {besideIni, JoinPath(folder, cfgName)};
        }
    } else if (configFolder.empty()) {
        return {iniName, cfgName};  // nothing better is known: the current directory
    }
    return {JoinPath(configFolder, iniName), JoinPath(configFolder, cfgName)};
}

SettingsPaths DeriveSettingsPaths(const std::string& programPath) {
    return DeriveSettingsPaths(programPath, ProcessSettingsEnvironment());
}

Settings LoadSettings(const std::string& iniFilePath, const std::string& defaultRuleFilePath,
                      const std::string& currentDirectory) {
    int readError = 0;
    return LoadSettings(iniFilePath, defaultRuleFilePath, currentDirectory, readError);
}

Settings LoadSettings(const std::string& iniFilePath, const std::string& defaultRuleFilePath,
                      const std::string& currentDirectory, int& readError) {
    IniFile ini;
    if (!ini.Load(iniFilePath, readError)) {
        ini = IniFile();  // unreadable: every key takes its default, as for a missing file
    }
    Settings settings;
    settings.ruleFilePath = ini.ReadString(kSection, "CFG_FILE", defaultRuleFilePath);
    settings.searchRoot = ini.ReadString(kSection, "MIRROR", currentDirectory);
    settings.posX = ini.ReadInteger(kSection, "posX", settings.posX);
    settings.posY = ini.ReadInteger(kSection, "posY", settings.posY);
    settings.width = ini.ReadInteger(kSection, "width", settings.width);
    settings.height = ini.ReadInteger(kSection, "height", settings.height);
    settings.sPriority = ini.ReadInteger(kSection, "SPriority", settings.sPriority);
    settings.dPriority = ini.ReadInteger(kSection, "DPriority", settings.dPriority);
    return settings;
}

bool SaveSettings(const std::string& iniFilePath, const Settings& settings) {
    IniFile ini;
    int error = 0;
    // A file that exists but cannot be read is not overwritten: its other sections would be
    // lost without the user ever being told.
    if (!ini.Load(iniFilePath, error)) {
        return false;
    }
    // A text no line can hold fails the whole save before anything is written.
    if (!ini.WriteString(kSection, "CFG_FILE", settings.ruleFilePath) ||
        !ini.WriteString(kSection, "MIRROR", settings.searchRoot)) {
        return false;
    }
    ini.WriteInteger(kSection, "posX", settings.posX);
    ini.WriteInteger(kSection, "posY", settings.posY);
    ini.WriteInteger(kSection, "width", settings.width);
    ini.WriteInteger(kSection, "height", settings.height);
    ini.WriteInteger(kSection, "SPriority", settings.sPriority);
    ini.WriteInteger(kSection, "DPriority", settings.dPriority);
    if (!iniFilePath.empty() && !MakeFolders(FolderOf(iniFilePath), error)) {
        return false;
    }
    return ini.Save(iniFilePath, error);
}

std::string SettingsWriteError(const std::string& iniFilePath) {
    std::string message = iniFilePath;
    message.append(" に書き込めません");
    return message;
}

}  // namespace kelvane
