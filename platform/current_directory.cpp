/*
 * Moves the process to another folder and works out paths as text. Only the directory change asks
 * the system anything; the two path functions never check that a folder exists. ParentPath expects
 * the form LexicalPath returns, with a leading '/' and no trailing one.
 */
#include "platform/current_directory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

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
    // An empty `base` with a relative `path` still goes on: "a" became "/a" above, so it resolves
    // against the root.
    if (base.empty() && path.empty()) {
        return {};
    }
    std::vector<std::string> segments;
    std::size_t pos = 0;
    // With "/a/" the last pass starts at pos 3, the size: it yields an empty segment, which is
    // dropped, and pos 4 ends the loop.
    while (pos <= whole.size()) {
        std::size_t slash = whole.find('/', pos);
        if (slash == std::string::npos) {
            slash = whole.size();
        }
        const std::string segment = whole.substr(pos, slash - pos);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        pos = slash + 1;
    }
    if (segments.empty()) {
        return "/";
    }
    std::string result;
    for (const auto& segment : segments) {
        result.push_back('/');
        result.append(segment);
    }
    return result;
}

std::string ParentPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

}  // namespace kelvane
