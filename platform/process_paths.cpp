/*
 * Asks the kernel for the program's path and the current directory, doubling a 4096-byte buffer
 * until the answer fits.
 */
#include "platform/process_paths.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kelvane {

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink neither terminates the text nor reports a cut, so a completely filled buffer
        // counts as too small.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);  // the link may have been cut: read it again
    }
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE is cured by a larger buffer.
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

}  // namespace kelvane
