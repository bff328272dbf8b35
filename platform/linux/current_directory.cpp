/*
 * Changes the process's directory, and joins and cuts paths as text, without asking the file
 * system.
 */
#include "platform/current_directory.h"

#include <unistd.h>

#include <cerrno>

namespace kelvane {

bool ChangeCurrentDirectory(const std::string& path, int& error) {
    if (chdir(path.c_str()) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

std::string LexicalPath(const std::string& base, const std::string& path) {
    std::string whole;
    if (!path.empty() && path[0] == '/') {
        whole = path;
    } else {
        whole = base;
        whole.push_back('/');
        whole.append(path);
    }
    // Two empty paths have joined to "/" here; the result is empty instead of the root.
    if (base.empty() && path.empty()) {
        return {};
    }
    return CleanBelowRoot(whole, 0);
}

std::string ParentPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a" gives "/", and so does a name without a slash.
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

}  // namespace kelvane
