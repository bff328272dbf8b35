/*
 * Interprets the program's arguments as plain strings and builds the texts printed for them.
 * ProgramActionFor scans the full list before Qt does; StartArgumentsFor judges what Qt leaves,
 * and AbsoluteFolder can then turn a relative folder into a full path. The functions share no
 * state and print nothing themselves.
 */
#include "ui/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace kelvane {

namespace {

// The Qt options that take the next argument as their value. Qt accepts each with one or
// two leading dashes.
constexpr std::array<std::string_view, 13> kQtValueOptions = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-title",
};

bool TakesValue(std::string_view arg) {
    // Drops one dash so "--style" is looked up as "-style". The size test leaves a bare "--"
    // whole. Only exact names match, so "-style=Fusion" does not claim the argument after it.
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
        arg.remove_prefix(1);
    }
    return std::find(kQtValueOptions.begin(), kQtValueOptions.end(), arg) != kQtValueOptions.end();
}

}  // namespace

// The first help or version option decides, so "--version --help" gives Version.
ProgramAction ProgramActionFor(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            return ProgramAction::Help;
        }
        if (arg == "--version") {
            return ProgramAction::Version;
        }
        if (TakesValue(arg)) {
            // Steps over the value as well as the option. When the option is the last argument, i
            // merely passes the end and the loop stops.
            ++i;
        }
    }
    return ProgramAction::Run;
}

std::string ProgramHelp(const SettingsPaths& paths) {
    std::string text =
        "usage: kelvane [QT-OPTION]... [[--] FOLDER]\n"
        "       kelvane --help | --version\n"
        "\n"
        "Starts the KELVANE window. A search lists the delete candidates below a folder\n"
        "(empty folders, zero-size files, lone files and entries forced by a rule); the\n"
        "Delete command moves the ticked ones to the desktop's trash.\n"
        "\n"
        "  FOLDER              the folder to search, kept in the settings as if it were\n"
        "                      picked with 検索位置指定 (a file manager's \"Open with\"\n"
        "                      hands it over); one that cannot be opened is named in a\n"
        "                      box and the folder of the settings stays\n"
        "  --help, -h          show this text\n"
        "  --version           show the version of kelvane\n"
        "\n"
        "Qt options that make sense for this window:\n"
        "  -platform NAME      the window system: xcb (X11), wayland or offscreen\n"
        "  -display DISPLAY    the X server to show the window on (with xcb)\n"
        "  -style NAME         the widget style: Fusion or Windows\n"
        "  -stylesheet FILE    a Qt style sheet for every window\n"
        "  -reverse            lay the windows out from right to left\n"
        "\n"
        "The settings (search folder, rule file, window position and size, priorities)\n"
        "are kept in kelvane.ini and the rules in kelvane.cfg beside the program when its\n"
        "folder can be written or already holds kelvane.ini, otherwise, and always for a\n"
        "kelvane installed in /usr/bin or /usr/local/bin, in $XDG_CONFIG_HOME/kelvane/\n"
        "(~/.config/kelvane/).\n"
        "Both are read at start and written when the window closes. For this program:\n"
        "  settings file       ";
    text += paths.iniFilePath;
    text +=
        "\n"
        "  rule file           the one the settings name, by default ";
    text += paths.defaultRuleFilePath;
    text +=
        "\n"
        "\n"
        "See the manual page kelvane(1); kelvane-scan(1) runs the search without the window.\n";
    return text;
}

// An empty list and a lone "--" are both valid and leave the folder empty. An empty string given
// as the folder is rejected, because it would otherwise look like no folder at all.
StartArguments StartArgumentsFor(const std::vector<std::string>& remaining) {
    StartArguments start;
    std::size_t first = 0;
    if (!remaining.empty() && remaining[0] == "--") {
        first = 1;
    } else if (!remaining.empty() && !remaining[0].empty() && remaining[0][0] == '-') {
        start.valid = false;  // an option neither Qt nor this program knows
        return start;
    }
    // Here first is the number of arguments used up by "--", so at most first + 1 may be present.
    // For {"--", "-x"} first is 1 and the size 2, giving folder "-x"; for {"a", "b"} first is 0
    // and 2 > 1 makes it invalid.
    if (remaining.size() > first + 1 ||
        (remaining.size() == first + 1 && remaining[first].empty())) {
        start.valid = false;
        return start;
    }
    if (remaining.size() == first + 1) {
        start.folder = remaining[first];
    }
    return start;
}

// Works on the text alone: the disk is not consulted, so symbolic links are not resolved and the
// folder need not exist. With "../b//c/." and the current directory "/home/a", the joined text is
// "/home/a/../b//c/.", the names kept are home, b and c, and the result is "/home/b/c".
std::string AbsoluteFolder(const std::string& folder, const std::string& currentDirectory) {
#ifdef _WIN32
    // A drive ("C:...") or a share ("\\server"): the system's own path, as it was given.
    if (folder.size() > 1 && (folder[1] == ':' || folder[0] == '\\')) {
        return folder;
    }
#endif
    const std::string joined =
        !folder.empty() && folder[0] == '/' ? folder : currentDirectory + "/" + folder;
    // These views point into joined, which must stay alive and unchanged until clean is built.
    std::vector<std::string_view> names;
    const std::string_view text(joined);
    // Each pass takes the name up to the next '/'. The last one sets end to the size, so at
    // becomes size + 1 and ends the loop; a trailing '/' only yields an empty name, which is
    // skipped.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('/', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view name = text.substr(at, end - at);
        if (name == "..") {
            // A ".." with nothing left to remove is dropped, so the path cannot climb above the
            // root.
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::string clean;
    for (const std::string_view name : names) {
        clean += '/';
        clean += name;
    }
    // No names left means the root itself, which the loop above would have given as an empty
    // string.
    return clean.empty() ? "/" : clean;
}

std::string ProgramVersion() {
    return "kelvane " KELVANE_VERSION "\n";
}

std::string UnknownArgumentsMessage(const std::vector<std::string>& remaining) {
    std::string text = "kelvane: unknown argument ";
    // The list may be empty, and front() on an empty vector is undefined.
    text += remaining.empty() ? std::string() : remaining.front();
    text += "\nTry 'kelvane --help' for the options.\n";
    return text;
}

}  // namespace kelvane
