// The command line of the window program, kelvane: --help and --version, and the Qt options.
#pragma once

#include <string>
#include <vector>

#include "storage/settings.h"

namespace kelvane {

enum class ProgramAction {
    Run,      // start the window
    Help,     // print ProgramHelp and end
    Version,  // print ProgramVersion and end
};

// What the arguments after the program name ask for, looked at before Qt sees them (so that
// --help and --version need no display). The value of a Qt option that takes one
// ("-style --help") is skipped, not read as our option. Anything else is left to Qt, which
// takes its own options out; UnknownArguments then names what neither of us knows.
ProgramAction ProgramActionFor(const std::vector<std::string>& args);

// The --help text: usage, the Qt options that make sense for this window, and where this
// program keeps its settings and rules (`paths`, as DeriveSettingsPaths gives them).
std::string ProgramHelp(const SettingsPaths& paths);

// "kelvane VERSION" and a newline.
std::string ProgramVersion();

// What the arguments that remain after Qt took its own ask for: nothing, or one FOLDER to
// search (after an optional "--", which lets a name begin with '-'). `valid` is false for
// anything else (an unknown option, a second folder).
struct StartArguments {
    bool valid = true;
    std::string folder;  // empty: none given
};
StartArguments StartArgumentsFor(const std::vector<std::string>& remaining);

// `folder` made absolute against `currentDirectory` (both '/'-separated), its "." and ".."
// names and doubled or trailing '/' taken out, as the folder dialog would give it.
std::string AbsoluteFolder(const std::string& folder, const std::string& currentDirectory);

// The message for arguments that remain after Qt took its own: one line naming the first,
// and a pointer to --help.
std::string UnknownArgumentsMessage(const std::vector<std::string>& remaining);

}  // namespace kelvane
