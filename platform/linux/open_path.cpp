/*
 * Opens absolute folder paths one component at a time from "/", each openat starting at the
 * descriptor before it with O_NOFOLLOW, so a symbolic link at any component ends the walk with an
 * error. Both walks skip empty and "." parts and refuse "..". The descriptors are O_PATH: good as
 * a base for further *at calls, not for reading the folder.
 */
#include "platform/open_path.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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
        pos = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            error = EINVAL;
            return {};
        }
        // openat runs before the assignment replaces the descriptor it starts from.
        folder = OwnedFd(::openat(folder.Get(), part.c_str(), kFolderFlags));
    }
    if (!folder.Valid()) {
        // A link where a folder was gives ELOOP or ENOTDIR: either way not the folder named.
        error = errno != 0 ? errno : ENOENT;
    }
    return folder;
}

// On success `steps` holds "/" first and the named folder last; after a failure it keeps the
// folders reached until then.
bool OpenFolderSteps(const std::string& path, int& error, std::vector<FolderStep>& steps) {
    steps.clear();
    error = 0;
    if (path.empty() || path[0] != '/') {
        error = EINVAL;
        return false;
    }
    std::size_t pos = 1;
    std::string part = "/";
    for (;;) {
        // The first round opens "/", an absolute path, for which the kernel ignores the base
        // descriptor.
        const int at = steps.empty() ? AT_FDCWD : steps.back().fd.Get();
        FolderStep step;
        step.fd = OwnedFd(::openat(at, part.c_str(), kFolderFlags));
        struct statx st {};
        if (!step.fd.Valid() ||
            statx(step.fd.Get(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &st) != 0) {
            error = errno != 0 ? errno : ENOENT;
            return false;
        }
        step.name = part;
        step.device = makedev(st.stx_dev_major, st.stx_dev_minor);
        step.inode = st.stx_ino;
        // Counts the attribute only where the kernel reports support for it, so false can also
        // mean unknown.
        step.mountRoot = (st.stx_attributes & st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
        steps.push_back(std::move(step));
        // The next component, skipping empty and "." ones.
        part.clear();
        while (part.empty() && pos < path.size()) {
            std::size_t end = path.find('/', pos);
            if (end == std::string::npos) {
                end = path.size();
            }
            part = path.substr(pos, end - pos);
            pos = end + 1;
            if (part == ".") {
                part.clear();
            }
        }
        if (part.empty()) {
            return true;
        }
        if (part == "..") {
            error = EINVAL;
            return false;
        }
    }
}

// Works on the text alone. "/a/b//" gives folder "/a" and name "b"; "/a" gives folder "/"; "/"
// leaves an empty name and is refused.
bool SplitLastName(const std::string& path, std::string& folder, std::string& name) {
    std::size_t end = path.size();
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
