/*
 * Walks an absolute path by hand, each folder opened relative to the one before, so the kernel
 * never resolves more than one name at a time and cannot pass through a link. SplitLastName is
 * pure string work and touches no file.
 */
#include "platform/open_path.h"

#include <errno.h>
#include <fcntl.h>

namespace kelvane {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

OwnedFd OpenFolderNoLinks(const std::string& path, int& error) {
    error = 0;
    if (path.empty() || path[0] != '/') {
        error = EINVAL;
        return {};
    }
    OwnedFd folder(::open("/", kFolderFlags));
    std::size_t pos = 1;
    while (folder.Valid() && pos < path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(pos, end - pos);
        // Past the separator: "/a//b/" gives "a", "" and "b", then pos reaches 6, the size, and
        // the walk ends.
        pos = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            error = EINVAL;
            return {};
        }
        // openat runs before the assignment closes the parent descriptor it needs. A failure
        // leaves folder invalid, which ends the loop.
        folder = OwnedFd(::openat(folder.Get(), part.c_str(), kFolderFlags));
    }
    if (!folder.Valid()) {
        // A link where a folder was gives ELOOP or ENOTDIR: either way not the folder named.
        error = errno != 0 ? errno : ENOENT;
    }
    return folder;
}

bool SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    std::size_t end = path.size();
    // Stops at one character, so "/" keeps its slash and ends with an empty name, which is refused
    // below.
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    if (end == 0 || path[0] != '/') {
        return false;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    name = path.substr(slash + 1, end - slash - 1);
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    return !name.empty() && name != "." && name != "..";
}

}  // namespace kelvane
