#include "platform/folder_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace kelvane {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Paths are handed to the kernel in pieces shorter than PATH_MAX, cut between names.
constexpr std::size_t kPieceBytes = 3072;

// Cleared once the kernel says it has no openat2 (or a sandbox forbids it).
std::atomic<bool> haveOpenat2{true};

bool ValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

bool ValidRelative(std::string_view relative) {
    std::size_t begin = 0;
    while (begin <= relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        if (!ValidName(relative.substr(begin, end - begin))) {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// -1 with errno; ENOSYS (or EPERM from a sandbox) when openat2 is not to be had.
int Openat2(int dirFd, const std::string& path) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
    return static_cast<int>(syscall(SYS_openat2, dirFd, path.c_str(), &how, sizeof how));
}

// One name at a time; the device of every folder reached must be the start's.
FolderOpenResult OpenByNames(int dirFd, std::string_view relative) {
    struct stat start {};
    if (fstat(dirFd, &start) != 0) {
        return {-1, errno};
    }
    int fd = -1;
    std::size_t begin = 0;
    while (begin < relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string name(relative.substr(begin, end - begin));
        const int next = openat(fd < 0 ? dirFd : fd, name.c_str(), kFolderFlags);
        const int openError = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (next < 0) {
            return {-1, openError};
        }
        struct stat st {};
        if (fstat(next, &st) != 0) {
            const int statError = errno;
            close(next);
            return {-1, statError};
        }
        if (st.st_dev != start.st_dev) {
            close(next);
            return {-1, EXDEV};
        }
        fd = next;
        begin = end + 1;
    }
    return {fd, 0};
}

FolderOpenResult OpenPieces(int dirFd, std::string_view relative) {
    int fd = -1;
    std::size_t begin = 0;
    while (begin < relative.size()) {
        std::size_t end = relative.size();
        if (end - begin > kPieceBytes) {
            end = relative.rfind('/', begin + kPieceBytes);
            if (end == std::string_view::npos || end <= begin) {
                end = relative.find('/', begin);  // one name longer than a piece
            }
        }
        const int next =
            Openat2(fd < 0 ? dirFd : fd, std::string(relative.substr(begin, end - begin)));
        const int openError = errno;
        if (next < 0 && fd < 0 && (openError == ENOSYS || openError == EPERM)) {
            haveOpenat2 = false;
            return OpenByNames(dirFd, relative);
        }
        if (fd >= 0) {
            close(fd);
        }
        if (next < 0) {
            return {-1, openError};
        }
        fd = next;
        begin = end + 1;
    }
    return {fd, 0};
}

// The folder `opened` (from below `dirFd`, whose place is `start`) kept, or closed with EXDEV
// when it lies across a boundary that the open itself let through: a btrfs subvolume (another
// device in the same mount, which openat2's RESOLVE_NO_XDEV does not stop), or a bind mount
// of the same device reached one name at a time. A subvolume crossed on the way and not left
// again shows in the last folder's device, so the last folder alone is compared.
FolderOpenResult WithinStart(const FolderPlace& start, FolderOpenResult opened,
                             FolderPlace* place) {
    if (opened.fd < 0) {
        return opened;
    }
    FolderPlace reached;
    if (!PlaceOf(opened.fd, reached)) {
        const int error = errno;
        close(opened.fd);
        return {-1, error};
    }
    if (CrossesBoundary(start, reached)) {
        close(opened.fd);
        return {-1, EXDEV};
    }
    if (place != nullptr) {
        *place = reached;
    }
    return opened;
}

FolderOpenResult OpenChecked(int dirFd, const FolderPlace* known, std::string_view relative,
                             FolderPlace* place) {
    FolderPlace start;
    if (known != nullptr) {
        start = *known;
    } else if (!PlaceOf(dirFd, start)) {
        return {-1, errno};
    }
    return WithinStart(
        start, haveOpenat2 ? OpenPieces(dirFd, relative) : OpenByNames(dirFd, relative), place);
}

}  // namespace

FolderOpenResult OpenFolderBeneath(int dirFd, std::string_view relative) {
    if (relative.empty()) {
        const int fd = openat(dirFd, ".", kFolderFlags);
        return fd < 0 ? FolderOpenResult{-1, errno} : FolderOpenResult{fd, 0};
    }
    if (!ValidRelative(relative)) {
        return {-1, EINVAL};
    }
    return OpenChecked(dirFd, nullptr, relative, nullptr);
}

FolderOpenResult OpenSubfolderBeneath(int dirFd, std::string_view name) {
    if (!ValidName(name) || name.find('/') != std::string_view::npos) {
        return {-1, EINVAL};
    }
    return OpenChecked(dirFd, nullptr, name, nullptr);
}

FolderOpenResult OpenSubfolderWithin(int dirFd, const FolderPlace& parent, std::string_view name,
                                     FolderPlace& opened) {
    if (!ValidName(name) || name.find('/') != std::string_view::npos) {
        return {-1, EINVAL};
    }
    // One name needs no resolve flags: O_NOFOLLOW refuses a link there, and a mount point
    // (or a subvolume) the open enters shows in the folder's place, which WithinStart
    // compares with the parent's.
    const int fd = openat(dirFd, std::string(name).c_str(), kFolderFlags);
    return WithinStart(parent, fd < 0 ? FolderOpenResult{-1, errno} : FolderOpenResult{fd, 0},
                       &opened);
}

}  // namespace kelvane
