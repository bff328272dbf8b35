#include "ui/command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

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
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
        arg.remove_prefix(1);
    }
    return std::find(kQtValueOptions.begin(), kQtValueOptions.end(), arg) != kQtValueOptions.end();
}

}  // namespace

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
            ++i;
        }
    }
    return ProgramAction::Run;
}

std::string ProgramHelp(const SettingsPaths& paths) {
    std::string text =
        "usage: kelvane [QT-OPTION]...\n"
        "       kelvane --help | --version\n"
        "\n"
        "Starts the KELVANE window. A search lists the delete candidates below a folder\n"
        "(empty folders, zero-size files, lone files and entries forced by a rule); the\n"
        "Delete command moves the ticked ones to the desktop's trash.\n"
        "\n"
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

std::string ProgramVersion() {
    return "kelvane " KELVANE_VERSION "\n";
}

std::string UnknownArgumentsMessage(const std::vector<std::string>& remaining) {
    std::string text = "kelvane: unknown argument ";
    text += remaining.empty() ? std::string() : remaining.front();
    text += "\nTry 'kelvane --help' for the options.\n";
    return text;
}

}  // namespace kelvane
