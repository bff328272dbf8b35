// Opening a folder below a folder the caller holds open, by a relative path, so that neither
// a symbolic link, nor a mount point, nor the length of the path can lead elsewhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// A descriptor the caller owns (close it), or -1 with the errno in `error`.
struct FolderOpenResult {
    int fd = -1;
    int error = 0;
};

// Opens the folder that `relative` (names separated by single '/', none of them empty, "."
// or "..") names below the folder `dirFd`, following no symbolic link at any step and
// entering no other device (EXDEV for a mount point on the way, ELOOP for a link, ENOTDIR
// for anything else that is not a folder, EINVAL for a malformed path; a btrfs subvolume or
// a bind mount on the way is another device too, EXDEV). An empty `relative`
// opens `dirFd`'s folder again. Uses openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_XDEV) a few thousand bytes of the path at a time, or, where the kernel lacks
// it, one name at a time with O_NOFOLLOW and a device check. Thread: any.
FolderOpenResult OpenFolderBeneath(int dirFd, std::string_view relative);

// Opens the subfolder `name` (one name) of the folder `dirFd` the same way.
FolderOpenResult OpenSubfolderBeneath(int dirFd, std::string_view name);

// Where a folder lies: its device and, where the kernel tells it (statx's mount id, Linux
// 5.8 on), its mount. A btrfs subvolume has a device number of its own within its parent's
// mount, which the kernel's own "no other mount" rule of openat2 lets through; a bind mount
// of the same file system keeps its device number but is another mount.
struct FolderPlace {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;  // 0 where the kernel does not tell it
    bool mountRoot = false;   // the top directory of a mount (where the kernel tells it)
    // The folder's modification time (nanoseconds since 1970), read by the same call.
    std::int64_t modifiedNanoseconds = 0;
};

// The place of the open folder `fd`; false with errno set when it cannot be had.
bool PlaceOf(int fd, FolderPlace& place);

// Whether a folder at `inner`, reached below a folder at `outer`, lies across a file system,
// subvolume or mount boundary: another device, another mount where both mounts are known,
// else the top directory of a mount.
bool CrossesBoundary(const FolderPlace& outer, const FolderPlace& inner);

// OpenSubfolderBeneath for a parent whose place is known (`parent`), giving the place of the
// folder opened (`opened`): EXDEV when it lies across a boundary.
FolderOpenResult OpenSubfolderWithin(int dirFd, const FolderPlace& parent, std::string_view name,
                                     FolderPlace& opened);

}  // namespace kelvane
