// What a command-line program gets from the system: its arguments and its output stream.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// The program's arguments after its own name, as UTF-8 bytes. Linux: argv as it is. Windows:
// the UTF-16 command line (GetCommandLineW, CommandLineToArgvW), since argv passes through the
// ANSI code page and loses every character outside it; standard output is also switched to
// binary, so that lines end in "\n" there too.
// Thread: main thread, before anything is written.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// `path` made absolute against the current directory. Windows: as the system resolves it
// (GetFullPathNameW: "C:/a/b" with '/' between names; "." and ".." taken away); empty when
// it cannot. Linux: not used (the program keeps the path as given).
std::string SystemFullPath(const std::string& path);

}  // namespace kelvane
