// The kernel's own statx record, for the mount id that glibc 2.36's struct statx does not
// name; kept apart from <sys/stat.h>, whose struct of the same name it would clash with.
#include <fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_open.h"

namespace kelvane {

bool PlaceOf(int fd, FolderPlace& place) {
    struct statx st {};
    if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_MNT_ID | STATX_MTIME, &st) != 0) {
        return false;
    }
    // The same device number as fstat gives (glibc's makedev, written out).
    const std::uint64_t major = st.stx_dev_major;
    const std::uint64_t minor = st.stx_dev_minor;
    place.device = ((major & 0xfffff000ULL) << 32) | ((major & 0xfffULL) << 8) |
                   ((minor & 0xffffff00ULL) << 12) | (minor & 0xffULL);
    place.mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id : 0;
    place.mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                      (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    place.modifiedNanoseconds =
        (st.stx_mask & STATX_MTIME) != 0
            ? static_cast<std::int64_t>(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec
            : 0;
    return true;
}

bool CrossesBoundary(const FolderPlace& outer, const FolderPlace& inner) {
    if (inner.device != outer.device) {
        return true;  // another file system, or a btrfs subvolume of the same one
    }
    if (inner.mount != 0 && outer.mount != 0) {
        return inner.mount != outer.mount;  // a bind mount of the same file system
    }
    return inner.mountRoot;
}

}  // namespace kelvane
