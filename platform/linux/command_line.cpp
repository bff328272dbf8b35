/*
 * Copies the arguments after the program's name into strings; paths are given back unchanged.
 */
#include "platform/command_line.h"

namespace kelvane {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string SystemFullPath(const std::string& path) {
    return path;
}

}  // namespace kelvane
