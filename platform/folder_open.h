// Opening a folder below a folder the caller holds open, by a relative path, so that neither
// a symbolic link, nor a mount point, nor the length of the path can lead elsewhere.
#pragma once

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
// for anything else that is not a folder, EINVAL for a malformed path). An empty `relative`
// opens `dirFd`'s folder again. Uses openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS |
// RESOLVE_NO_XDEV) a few thousand bytes of the path at a time, or, where the kernel lacks
// it, one name at a time with O_NOFOLLOW and a device check. Thread: any.
FolderOpenResult OpenFolderBeneath(int dirFd, std::string_view relative);

// Opens the subfolder `name` (one name) of the folder `dirFd` the same way.
FolderOpenResult OpenSubfolderBeneath(int dirFd, std::string_view name);

}  // namespace kelvane
