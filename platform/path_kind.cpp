/*
 * Probes what a path names, either by the whole path or below a root folder held open.
 * PathKindBelow opens the root once in its constructor, and each call then splits the path, opens
 * the parent beneath that descriptor and looks at the last name there. A root that could not be
 * opened or verified turns every later call into Missing.
 */
#include "platform/path_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_open.h"
#include "platform/recheck_reason.h"

namespace kelvane {

PathIs PathKind(const std::string& path) {
    // Checked before lstat, which would follow a link written with a slash after it.
    if (path.empty() || path.back() == '/') {
        return PathIs::Missing;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return PathIs::Missing;
    }
    return S_ISDIR(st.st_mode) ? PathIs::Directory : PathIs::File;
}

PathKindBelow::PathKindBelow(const std::string& root, std::uint64_t device, std::uint64_t inode,
                             bool known)
    : prefix_(root) {
    if (prefix_.empty() || prefix_.back() != '/') {
        prefix_.push_back('/');
    }
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    // With known set, the open descriptor itself is compared, so the folder verified is the one
    // used afterwards.
    if (fd >= 0 && known && (fstat(fd, &st) != 0 || st.st_dev != device || st.st_ino != inode)) {
        close(fd);
        fd = -1;
    }
    // Even -1 is stored, so root_ is never null and can be read without a check. The deleter
    // closes the descriptor when the last sharer goes.
    root_ = std::shared_ptr<int>(new int(fd), [](int* held) {
        if (*held >= 0) {
            close(*held);
        }
        delete held;
    });
}

PathIs PathKindBelow::operator()(const std::string& path) const {
    const std::optional<BelowRoot> below = SplitBelowRoot(prefix_, path);
    if (*root_ < 0 || !below) {
        return PathIs::Missing;
    }
    // folder is only borrowed and may be the shared root; opened holds just what this call must
    // close.
    int folder = *root_;
    int opened = -1;
    if (!below->parentPath.empty()) {
        const FolderOpenResult result = OpenFolderBeneath(*root_, below->parentPath);
        if (result.fd < 0) {
            return PathIs::Missing;
        }
        folder = opened = result.fd;
    }
    // The name is a view into path, while fstatat needs a terminated string.
    const std::string name(below->name);
    struct stat st {};
    const bool found = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (opened >= 0) {
        close(opened);
    }
    if (!found) {
        return PathIs::Missing;
    }
    return S_ISDIR(st.st_mode) ? PathIs::Directory : PathIs::File;
}

}  // namespace kelvane
