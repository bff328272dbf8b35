// The process's own paths.
#pragma once

#include <string>

namespace kelvane {

// The running program's file (/proc/self/exe, resolved), as bytes. Empty when it cannot be
// read.
std::string ProgramPath();

// The process's current directory, as bytes. Empty when it cannot be read (it was removed).
std::string CurrentDirectory();

}  // namespace kelvane
