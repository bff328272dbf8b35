/*
 * Predicts which trash an item would go to, home or volume, or gives the reason it has none, by
 * looking at folders rather than making them. A query opens the item's parent folder, rules out
 * mount points and volatile file systems, then picks a trash by device. The open folder and the
 * answers per device are kept between queries, so many items from one folder or volume cost
 * little. The device lookup relies on the parent folder opened just before it.
 */
#include "platform/trash_destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <utility>

#include "platform/directory.h"
#include "platform/open_path.h"
#include "platform/trash_location.h"

namespace kelvane {

namespace {

TrashDestination Refused(std::string reason) {
    return {TrashPlace::None, {}, std::move(reason)};
}

// The device the home trash is (or, once made, will be) on: that of the nearest folder on
// its way that exists.
bool HomeTrashDevice(const std::string& data, std::uint64_t& device) {
    // Trash itself may not exist yet, so the path is cut one name at a time: with
    // /home/u/.local/share/Trash missing, /home/u/.local/share is tried next.
    std::string path = data + "/Trash";
    for (;;) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        const auto slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            return false;
        }
        path.resize(slash);
    }
}

// A trash folder that others can write to is refused as one of another user is.
bool WritableByOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The volume trash FreedesktopTrash would use in the top directory `top` (an O_PATH
// descriptor), or the reason it could not.
TrashDestination VolumeTrash(int top, unsigned uid) {
    const std::string topPath = DescriptorPath(top);
    if (topPath.empty()) {
        return Refused("ボリュームの場所がわかりません。");
    }
    const std::string user = std::to_string(uid);
    struct stat st {};
    // The shared .Trash counts only as a real folder with the sticky bit, which keeps users from
    // replacing each other's folders in it.
    if (fstatat(top, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        struct stat own {};
        const std::string name = ".Trash/" + user;
        // A missing folder is accepted because the move makes it; an existing one must belong to
        // the user and be closed to others. Otherwise control falls through: for uid 1000, from
        // .Trash/1000 to .Trash-1000.
        if (fstatat(top, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 ||
            (S_ISDIR(own.st_mode) && own.st_uid == uid && !WritableByOthers(own))) {
            return {TrashPlace::Volume, JoinPath(topPath, name), {}};
        }
    }
    const std::string name = ".Trash-" + user;
    if (fstatat(top, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISDIR(st.st_mode) || st.st_uid != uid || WritableByOthers(st))) {
        return Refused("ボリュームのごみ箱 " + name + " が使えません。");
    }
    return {TrashPlace::Volume, JoinPath(topPath, name), {}};
}

}  // namespace

TrashDestinations::TrashDestinations(TrashEnvironment environment)
    : environment_(std::move(environment)) {}

bool TrashDestinations::OpenFolder(const std::string& folder) {
    // The validity test matters because a failed open still records the path; without it, a retry
    // would report success with no descriptor.
    if (folder_.Valid() && folder == folderPath_) {
        return true;
    }
    int error = 0;
    folder_ = OpenFolderNoLinks(folder, error);
    folderPath_ = folder;
    struct stat st {};
    struct statfs fs {};
    if (!folder_.Valid() || fstat(folder_.Get(), &st) != 0 || fstatfs(folder_.Get(), &fs) != 0) {
        folder_ = OwnedFd();
        return false;
    }
    folderDevice_ = st.st_dev;
    folderVolatile_ = VolatileFileSystem(static_cast<long>(fs.f_type));
    return true;
}

TrashDestination TrashDestinations::For(const std::string& item, std::uint64_t* fileBytes) {
    if (fileBytes != nullptr) {
        *fileBytes = 0;
    }
    std::string folder;
    std::string name;
    if (!SplitLastName(item, folder, name) || !OpenFolder(folder)) {
        return Refused("項目のフォルダを開けません。");
    }
    // Queried without following a link, so a symlink is judged as itself and not as its target.
    struct statx st {};
    if (statx(folder_.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_TYPE | STATX_SIZE,
              &st) != 0) {
        return Refused("項目がありません。");
    }
    // Set before the refusals below, so a regular file on tmpfs still reports its size.
    if (fileBytes != nullptr && S_ISREG(st.stx_mode)) {
        *fileBytes = st.stx_size;
    }
    // The attribute bit means something only where the mask marks it as supported; otherwise the
    // item is taken as no mount root.
    const bool mountRoot =
        (st.stx_attributes & st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    if (mountRoot) {
        return Refused("マウントポイントはごみ箱に移しません。");
    }
    if (folderVolatile_) {
        return Refused("このファイルシステム (tmpfs などの一時的なもの) にはごみ箱がありません。");
    }
    // With mount roots ruled out, the parent's device also stands for the item's.
    return ForDevice(folderDevice_, name);
}

TrashDestination TrashDestinations::ForDevice(std::uint64_t device, const std::string& name) {
    const auto known = byDevice_.find(device);
    if (known != byDevice_.end()) {
        return known->second;
    }
    TrashDestination answer;
    const std::string data = HomeDataFolder(environment_);
    std::uint64_t homeDevice = 0;
    if (data.empty()) {
        answer = Refused(
            "ホームフォルダ (HOME) が絶対パスで与えられていないため、ごみ箱の場所が決まりません。");
    } else if (HomeTrashDevice(data, homeDevice) && homeDevice == device) {
        answer = {TrashPlace::Home, data + "/Trash", {}};
    } else {
        MountChain chain;
        struct stat st {};
        int error = 0;
        if (fstatat(folder_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !ClimbToMountTop(folder_.Get(), {st.st_dev, st.st_ino}, chain, error)) {
            // Returned without being stored, since this failure concerns one item's path and must
            // not decide for the whole device.
            return Refused("項目の上のフォルダをたどれません。");
        }
        answer = VolumeTrash(chain.top.Get(), environment_.uid);
    }
    // Refusals from the volume check are stored too, so later items on this device get the same
    // reason.
    byDevice_[device] = answer;
    return answer;
}

// Gives 0 for folders, links and anything that cannot be examined; it also replaces the kept
// folder when the path lies elsewhere.
std::uint64_t TrashDestinations::FileBytes(const std::string& path) {
    std::string folder;
    std::string name;
    struct stat st {};
    if (!SplitLastName(path, folder, name) || !OpenFolder(folder) ||
        fstatat(folder_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kelvane
