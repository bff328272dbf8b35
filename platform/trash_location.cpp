/*
 * Finds the top of a mount and opens or makes the trash folders on it. ClimbToMountTop and
 * ChainFromSteps fill the same MountChain, one by going up through "..", the other from steps
 * already opened. OpenHomeTrash and OpenVolumeTrash both make their folders with MakeAndOpen and
 * end in OpenFilesAndInfo. Work goes through open descriptors where it can, so a folder renamed
 * meanwhile is still the one that was checked; path strings from DescriptorPath are kept for the
 * result.
 */
#include "platform/trash_location.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/directory.h"
#include "platform/files.h"

namespace kelvane {

namespace {

// O_PATH needs no read permission on the folder itself, so one that may be passed through but not
// listed still opens. Such a descriptor cannot list entries.
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// f_type values of file systems without a place for a trash (linux/magic.h).
constexpr std::array<long, 22> kVolatileTypes{
    0x01021994,  // tmpfs (and devtmpfs)
    0x858458f6,  // ramfs
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x73636673,  // securityfs
    0x74726163,  // tracefs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x958458f6,  // hugetlbfs
    0x19800202,  // mqueue
    0x6e736673,  // nsfs
    0xde5e81e4,  // efivarfs
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0x0187,      // autofs
    0x50495045,  // pipefs
};

// The empty path with AT_EMPTY_PATH asks about `fd` itself. The mask tells whether the kernel
// reports mount roots at all; when it does not, `mountRoot` is false and callers can notice a
// mount only by its change of device. makedev gives the device the same form as st_dev, so ids
// from here and from stat compare equal.
bool IdOf(int fd, FileId& id, bool& mountRoot) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO, &st) != 0) {
        return false;
    }
    id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    mountRoot = (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

// Opens (making it 0700 when missing) the folder `name` of `parent`, never through a link.
OwnedFd MakeAndOpen(int parent, const char* name, int& error) {
    // EEXIST is no failure here: whatever has the name is opened below, where O_DIRECTORY and
    // O_NOFOLLOW turn away a file or a link.
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        error = errno;
        return {};
    }
    OwnedFd fd(openat(parent, name, kPathFlags | O_NOFOLLOW));
    error = fd.Valid() ? 0 : errno;
    return fd;
}

bool OpenFilesAndInfo(TrashFolder& trash, int folder, std::string& reason) {
    int error = 0;
    trash.files = MakeAndOpen(folder, "files", error);
    if (trash.files.Valid()) {
        trash.info = MakeAndOpen(folder, "info", error);
    }
    // info/ is tried only once files/ is open, so this one test covers both and `error` belongs to
    // the one that failed. `trash.info` must come in empty.
    if (!trash.info.Valid()) {
        reason = "ごみ箱のフォルダを用意できません (" + ErrorText(error) + ")。";
        return false;
    }
    return true;
}

// The user's own trash folder in `top`: a real folder owned by `uid`, no link.
bool OwnedFolder(int fd, unsigned uid) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

}  // namespace

bool VolatileFileSystem(long type) {
    for (const long t : kVolatileTypes) {
        if (static_cast<unsigned long>(t) == static_cast<unsigned long>(type)) {
            return true;
        }
    }
    return false;
}

// Goes up until the folder is a mount root, its ".." is itself ("/"), or its ".." is on another
// device. With a mount at /mnt/usb and the item /mnt/usb/a/b, `a` is added first and becomes
// `below`; then usb is added and stops the climb, so belowTop is `a` and parentIsTop is false. For
// /mnt/usb/b the first round stops, and belowTop is the item itself. `chain.folders` must come in
// empty, as parentIsTop is read from its size.
bool ClimbToMountTop(int parentFd, const FileId& item, MountChain& chain, int& error) {
    OwnedFd folder(openat(parentFd, ".", kPathFlags));
    FileId below = item;
    while (folder.Valid()) {
        FileId id;
        bool mountRoot = false;
        if (!IdOf(folder.Get(), id, mountRoot)) {
            break;
        }
        chain.folders.push_back(id);
        OwnedFd up(openat(folder.Get(), "..", kPathFlags));
        FileId upId;
        bool upRoot = false;
        if (!up.Valid() || !IdOf(up.Get(), upId, upRoot)) {
            break;
        }
        if (mountRoot || upId == id || upId.device != id.device) {
            chain.top = std::move(folder);
            chain.belowTop = below;
            chain.parentIsTop = chain.folders.size() == 1;
            return true;
        }
        below = id;
        folder = std::move(up);
    }
    // A false return never comes with an `error` of 0, even if errno was left clear.
    error = errno != 0 ? errno : EIO;
    return false;
}

bool ChainFromSteps(const std::vector<FolderStep>& steps, MountChain& chain) {
    if (steps.empty()) {
        return false;
    }
    std::size_t top = 0;
    // The last boundary wins, because the innermost mount is the one that holds the folder. For
    // steps /, mnt, usb, a with usb on another device, top becomes 2, folders get a then usb, and
    // belowTop is a.
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (steps[i].mountRoot || steps[i].device != steps[i - 1].device) {
            top = i;
        }
    }
    for (std::size_t i = steps.size(); i-- > top;) {
        chain.folders.push_back({steps[i].device, steps[i].inode});
    }
    chain.parentIsTop = top + 1 == steps.size();
    // When the last step is itself the top, the entry below it is the item, which the steps do not
    // contain; belowTop and its name are then left as they came.
    if (!chain.parentIsTop) {
        chain.belowTop = {steps[top + 1].device, steps[top + 1].inode};
        chain.belowTopName = steps[top + 1].name;
    }
    // A duplicate, so that the chain's descriptor stays open after `steps` is gone.
    chain.top = OwnedFd(fcntl(steps[top].fd.Get(), F_DUPFD_CLOEXEC, 0));
    return chain.top.Valid();
}

std::string NameOfInode(int folderFd, std::uint64_t inode) {
    // Opened anew for reading: `folderFd` may be an O_PATH descriptor, which getdents64 refuses,
    // and a new open starts at the first entry without moving the caller's position.
    OwnedFd dir(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) {
        return {};
    }
    alignas(8) char buffer[16384];
    for (;;) {
        const long got = syscall(SYS_getdents64, dir.Get(), buffer, sizeof buffer);
        if (got <= 0) {
            return {};
        }
        for (long pos = 0; pos < got;) {
            auto* entry = reinterpret_cast<struct dirent64*>(buffer + pos);
            // "." and ".." carry the inodes of the folder and its parent, so they could match
            // without being an entry's name.
            if (entry->d_ino == inode && std::strcmp(entry->d_name, ".") != 0 &&
                std::strcmp(entry->d_name, "..") != 0) {
                return entry->d_name;
            }
            pos += entry->d_reclen;
        }
    }
}

// Unlike ClimbToMountTop this goes on across mounts, up to "/", where ".." is the folder itself.
// The first open follows links, and the folder at `path` is not in the list: /a/b gives a, then
// "/". A path that cannot be opened gives an empty list.
std::vector<FileId> FoldersAbove(const std::string& path) {
    std::vector<FileId> above;
    OwnedFd folder(open(path.c_str(), kPathFlags));
    while (folder.Valid()) {
        FileId id;
        bool mountRoot = false;
        OwnedFd up(openat(folder.Get(), "..", kPathFlags));
        FileId upId;
        if (!up.Valid() || !IdOf(folder.Get(), id, mountRoot) || !IdOf(up.Get(), upId, mountRoot) ||
            upId == id) {
            break;
        }
        above.push_back(upId);
        folder = std::move(up);
    }
    return above;
}

std::string DescriptorPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t got = readlink(link.c_str(), path.data(), path.size());
        if (got < 0) {
            return {};
        }
        // readlink cuts a long path without saying so; a result that fills the buffer may be
        // incomplete, so it is read again into one twice as large.
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
            // Descriptors that are not files in a folder have names such as "pipe:[123]", which
            // are no path.
            return path.empty() || path[0] != '/' ? std::string() : path;
        }
        path.resize(path.size() * 2);
    }
}

std::string HomeDataFolder(const TrashEnvironment& env) {
    if (!env.xdgDataHome.empty() && env.xdgDataHome[0] == '/') {
        return env.xdgDataHome;
    }
    if (env.home.empty() || env.home[0] != '/') {
        return {};
    }
    return JoinPath(env.home, ".local/share");
}

bool HomeTrashId(const TrashEnvironment& env, FileId& id) {
    const std::string data = HomeDataFolder(env);
    if (data.empty()) {
        return false;
    }
    struct stat st {};
    // lstat, so a link named Trash gives the link's own identity. Nothing is made here, and `id`
    // is left alone on failure.
    if (lstat(JoinPath(data, "Trash").c_str(), &st) != 0) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

bool OpenHomeTrash(const TrashEnvironment& env, std::uint64_t device, TrashFolder& trash,
                   FileId& trashId, std::string& reason) {
    const std::string data = HomeDataFolder(env);
    if (data.empty()) {
        reason =
            "ホームフォルダ (HOME) が絶対パスで与えられていないため、ごみ箱の場所が決まりません。";
        return false;
    }
    int error = 0;
    if (!MakeFolders(data, error)) {
        reason = "ごみ箱のフォルダを用意できません (" + ErrorText(error) + ")。";
        return false;
    }
    OwnedFd dataFd(open(data.c_str(), kPathFlags));
    struct stat st {};
    if (!dataFd.Valid() || fstat(dataFd.Get(), &st) != 0) {
        reason = "ごみ箱のフォルダを開けません (" + ErrorText(errno) + ")。";
        return false;
    }
    // Tested before Trash is made, so an item of another device does not leave an empty Trash
    // behind. `reason` stays untouched, which sets this case apart from a real failure.
    if (st.st_dev != device) {
        return false;
    }
    OwnedFd folder = MakeAndOpen(dataFd.Get(), "Trash", error);
    if (!folder.Valid() || fstat(folder.Get(), &st) != 0) {
        reason = "ごみ箱のフォルダを用意できません (" + ErrorText(error) + ")。";
        return false;
    }
    if (st.st_dev != device) {
        return false;  // a mount on the trash folder itself: the item's volume trash instead
    }
    trashId = {st.st_dev, st.st_ino};
    trash.path = JoinPath(data, "Trash");
    trash.home = true;
    return OpenFilesAndInfo(trash, folder.Get(), reason);
}

bool OpenVolumeTrash(int top, unsigned uid, TrashFolder& trash, std::string& reason) {
    const std::string topPath = DescriptorPath(top);
    if (topPath.empty()) {
        reason = "ボリュームの場所がわかりません。";
        return false;
    }
    const std::string user = std::to_string(uid);
    // $topdir/.Trash, set up by the administrator for every user: only a real folder with
    // the sticky bit, so no user can swap another's folder in it.
    struct stat st {};
    if (fstatat(top, ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        OwnedFd shared(openat(top, ".Trash", kPathFlags | O_NOFOLLOW));
        int error = 0;
        OwnedFd own = shared.Valid() ? MakeAndOpen(shared.Get(), user.c_str(), error) : OwnedFd();
        // Until this test passes, a failure leaves `reason` alone and falls through to
        // .Trash-$uid. After it, a failure to prepare files/ or info/ is final.
        if (own.Valid() && OwnedFolder(own.Get(), uid)) {
            trash.path = JoinPath(topPath, ".Trash/" + user);
            trash.top = topPath;
            return OpenFilesAndInfo(trash, own.Get(), reason);
        }
    }
    const std::string name = ".Trash-" + user;
    int error = 0;
    OwnedFd own = MakeAndOpen(top, name.c_str(), error);
    if (!own.Valid()) {
        // MakeAndOpen accepts a name that exists, so a link or a plain file shows only when the
        // open refuses it with one of these two errors.
        reason = error == ELOOP || error == ENOTDIR
                     ? "ボリュームのごみ箱 " + name + " がフォルダではありません。"
                     : "ボリュームのごみ箱を用意できません (" + ErrorText(error) + ")。";
        return false;
    }
    // The folder may have been there before, made by anyone who can write to the top directory.
    if (!OwnedFolder(own.Get(), uid)) {
        reason = "ボリュームのごみ箱 " + name + " は別のユーザーのものです。";
        return false;
    }
    trash.path = JoinPath(topPath, name);
    trash.top = topPath;
    return OpenFilesAndInfo(trash, own.Get(), reason);
}

bool VolumeTrashName(const std::string& name) {
    // rfind with position 0 tests the beginning only. Any ending counts, so other users' trashes
    // match too: ".Trash-1000" does, ".Trashcan" does not.
    return name == ".Trash" || name.rfind(".Trash-", 0) == 0;
}

}  // namespace kelvane
