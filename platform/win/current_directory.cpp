// Windows: paths begin with a drive ("C:/") or a share ("//server/share/"); that beginning
// stays while the rest is cleaned, and ".." never climbs above it. '\' counts as '/'.
#include "platform/current_directory.h"

#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

std::string Slashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// The length of the drive or share at the start of `path` (0 when it has none): "C:" is 2,
// "//server/share" the whole of those two names.
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') {
        return 2;
    }
    if (path.size() > 2 && path[0] == '/' && path[1] == '/') {
        const std::size_t server = path.find('/', 2);
        if (server == std::string::npos) {
            return path.size();
        }
        const std::size_t share = path.find('/', server + 1);
        return share == std::string::npos ? path.size() : share;
    }
    return 0;
}

bool Absolute(const std::string& path) {
    const std::size_t root = RootLength(path);
    return root > 2 || (root == 2 && path.size() > 2 && path[2] == '/');
}

}  // namespace

bool ChangeCurrentDirectory(const std::string& path, int& error) {
    if (!SetCurrentDirectoryW(win::Widen(path).c_str())) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    error = 0;
    return true;
}

std::string LexicalPath(const std::string& base, const std::string& path) {
    if (base.empty() && path.empty()) {
        return {};
    }
    const std::string given = Slashes(path);
    const std::string whole = Absolute(given) ? given : Slashes(base) + "/" + given;
    return CleanBelowRoot(whole, RootLength(whole));
}

std::string ParentPath(const std::string& path) {
    const std::size_t root = RootLength(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash <= root) {
        return path.substr(0, root) + "/";
    }
    return path.substr(0, slash);
}

}  // namespace kelvane
