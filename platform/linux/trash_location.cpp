#include "platform/trash_location.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/directory.h"
#include "platform/files.h"

namespace kelvane {

namespace {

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
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        error = errno;
        return {};
    }
    OwnedFd fd(openat(parent, name, kPathFlags | O_NOFOLLOW));
    error = fd.Valid() ? 0 : errno;
    return fd;
}

// Opens the folder `name` of `parent`, never through a link; made 0700 first when `make`.
OwnedFd OpenOrMake(int parent, const char* name, bool make, int& error) {
    if (make) {
        return MakeAndOpen(parent, name, error);
    }
    OwnedFd fd(openat(parent, name, kPathFlags | O_NOFOLLOW));
    error = fd.Valid() ? 0 : errno;
    return fd;
}

// Why the folder `fd` (`label` in the sentence) cannot hold the items of `uid`, or empty: it
// must be a real folder of that user that no one else can write to, so no other user can read
// what goes in or swap what comes back out. The home trash lies in the user's own home, behind
// folders only the user can change: there its mode is the user's own affair (a umask of 002
// makes it group-writable), and only the owner is checked.
std::string ForeignFolderReason(int fd, unsigned uid, const std::string& label,
                                bool inHome = false) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return label + " を調べられません (" + ErrorText(errno) + ")。";
    }
    if (!S_ISDIR(st.st_mode)) {
        return label + " がフォルダではありません。";
    }
    if (st.st_uid != uid) {
        return label + " は別のユーザーのものです。";
    }
    if (!inHome && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return label + " は他のユーザーも書き込めます。";
    }
    return {};
}

// Opens files/ and info/ of the trash folder `folder` (making them when `make`), each the
// user's own.
bool OpenFilesAndInfo(TrashFolder& trash, int folder, unsigned uid, bool make,
                      std::string& reason) {
    int error = 0;
    trash.files = OpenOrMake(folder, "files", make, error);
    if (trash.files.Valid()) {
        trash.info = OpenOrMake(folder, "info", make, error);
    }
    if (!trash.info.Valid()) {
        if (!make && (error == ENOENT)) {
            reason = "ごみ箱にこの項目がありません。";
        } else if (error == ELOOP || error == ENOTDIR) {
            reason = "ごみ箱の files か info がフォルダではありません。";
        } else {
            reason = "ごみ箱のフォルダを用意できません (" + ErrorText(error) + ")。";
        }
        return false;
    }
    reason = ForeignFolderReason(trash.files.Get(), uid, "ごみ箱の files", trash.home);
    if (reason.empty()) {
        reason = ForeignFolderReason(trash.info.Get(), uid, "ごみ箱の info", trash.home);
    }
    if (!reason.empty()) {
        trash.files = OwnedFd();
        trash.info = OwnedFd();
        return false;
    }
    return true;
}

// The user's folder $topdir/.Trash/$uid, when $topdir/.Trash is a real folder with the sticky
// bit (set up by the administrator for every user, so no user can swap another's folder in
// it) and the user's folder in it is the user's own; else an invalid descriptor.
OwnedFd OpenSharedTrash(int top, const std::string& user, unsigned uid, bool make) {
    OwnedFd shared(openat(top, ".Trash", kPathFlags | O_NOFOLLOW));
    struct stat st {};
    if (!shared.Valid() || fstat(shared.Get(), &st) != 0 || (st.st_mode & S_ISVTX) == 0) {
        return {};
    }
    int error = 0;
    OwnedFd own = OpenOrMake(shared.Get(), user.c_str(), make, error);
    if (!own.Valid() || !ForeignFolderReason(own.Get(), uid, user).empty()) {
        return {};
    }
    return own;
}

// The user's folder $topdir/.Trash-$uid (made 0700 when `make`), or the reason it cannot be used.
OwnedFd OpenOwnTrash(int top, const std::string& user, unsigned uid, bool make,
                     std::string& reason) {
    const std::string name = ".Trash-" + user;
    int error = 0;
    OwnedFd own = OpenOrMake(top, name.c_str(), make, error);
    if (!own.Valid()) {
        if (error == ELOOP || error == ENOTDIR) {
            reason = "ボリュームのごみ箱 " + name + " がフォルダではありません。";
        } else if (!make && error == ENOENT) {
            reason = "ごみ箱にこの項目がありません。";
        } else {
            reason = "ボリュームのごみ箱を用意できません (" + ErrorText(error) + ")。";
        }
        return {};
    }
    reason = ForeignFolderReason(own.Get(), uid, "ボリュームのごみ箱 " + name);
    return reason.empty() ? std::move(own) : OwnedFd();
}

// Whether the folder `fd` is the top directory of its mount (or of a btrfs subvolume).
bool IsMountTop(int fd) {
    FileId id;
    bool mountRoot = false;
    if (!IdOf(fd, id, mountRoot)) {
        return false;
    }
    OwnedFd up(openat(fd, "..", kPathFlags));
    FileId upId;
    bool upRoot = false;
    return mountRoot ||
           (up.Valid() && IdOf(up.Get(), upId, upRoot) && (upId == id || upId.device != id.device));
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

bool ClimbToMountTop(int parentFd, const FileId& entryId, MountChain& chain, int& error) {
    OwnedFd folder(openat(parentFd, ".", kPathFlags));
    FileId below = entryId;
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
    error = errno != 0 ? errno : EIO;
    return false;
}

bool ChainFromSteps(const std::vector<FolderStep>& steps, MountChain& chain) {
    if (steps.empty()) {
        return false;
    }
    std::size_t top = 0;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        if (steps[i].mountRoot || steps[i].device != steps[i - 1].device) {
            top = i;
        }
    }
    for (std::size_t i = steps.size(); i-- > top;) {
        chain.folders.push_back({steps[i].device, steps[i].inode});
    }
    chain.parentIsTop = top + 1 == steps.size();
    if (!chain.parentIsTop) {
        chain.belowTop = {steps[top + 1].device, steps[top + 1].inode};
        chain.belowTopName = steps[top + 1].name;
    }
    chain.top = OwnedFd(fcntl(steps[top].fd.Get(), F_DUPFD_CLOEXEC, 0));
    return chain.top.Valid();
}

std::string DescriptorPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t got = readlink(link.c_str(), path.data(), path.size());
        if (got < 0) {
            return {};
        }
        if (static_cast<std::size_t>(got) < path.size()) {
            path.resize(static_cast<std::size_t>(got));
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

bool OpenRecordedTrash(const std::string& path, unsigned uid, TrashFolder& trash,
                       std::string& reason) {
    std::string folder;
    std::string name;
    std::string topPath;
    std::string parentName;
    const std::string user = std::to_string(uid);
    if (!SplitLastName(path, folder, name)) {
        reason = "記録が正しくありません。";
        return false;
    }
    const bool shared =
        name == user && SplitLastName(folder, topPath, parentName) && parentName == ".Trash";
    OwnedFd own;
    if (name == "Trash") {
        // The home trash: its data folder is opened as the move opened it, following a link
        // the user may have put on its way; the trash folder in it never through one.
        OwnedFd data(open(folder.c_str(), kPathFlags));
        int error = data.Valid() ? 0 : errno;
        if (data.Valid()) {
            own = OpenOrMake(data.Get(), "Trash", false, error);
        }
        if (!own.Valid()) {
            reason = error == ELOOP || error == ENOTDIR
                         ? std::string("ごみ箱のフォルダがフォルダではありません。")
                         : std::string("ごみ箱にこの項目がありません。");
            return false;
        }
        reason = ForeignFolderReason(own.Get(), uid, "ごみ箱のフォルダ", true);
        trash.home = true;
    } else if (name == ".Trash-" + user || shared) {
        // A volume trash: its top directory reached from "/" without following a link, still
        // the top of a mount, and the trash in it checked as the move checks it.
        if (!shared) {
            topPath = folder;
        }
        int error = 0;
        const OwnedFd top = OpenFolderNoLinks(topPath, error);
        if (!top.Valid()) {
            reason = error == ELOOP || error == ENOTDIR
                         ? std::string("パスの途中にシンボリックリンクかファイルがあります。")
                         : "ボリュームの場所を開けません (" + ErrorText(error) + ")。";
            return false;
        }
        if (!IsMountTop(top.Get())) {
            reason = "ボリュームがマウントされていません。";
            return false;
        }
        if (shared) {
            own = OpenSharedTrash(top.Get(), user, uid, false);
            if (!own.Valid()) {
                reason = "ボリュームのごみ箱 .Trash/" + user + " が使えません。";
            }
        } else {
            own = OpenOwnTrash(top.Get(), user, uid, false, reason);
        }
        trash.top = topPath;
    } else {
        reason = "記録が正しくありません。";
        return false;
    }
    if (!own.Valid() || !reason.empty()) {
        return false;
    }
    trash.path = path;
    return OpenFilesAndInfo(trash, own.Get(), uid, false, reason);
}

namespace {

// The name of the entry with inode `inode` in the folder `folderFd`, or empty when none is
// found. Reads the folder.
std::string NameOfInode(int folderFd, std::uint64_t inode) {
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
            if (entry->d_ino == inode && std::strcmp(entry->d_name, ".") != 0 &&
                std::strcmp(entry->d_name, "..") != 0) {
                return entry->d_name;
            }
            pos += entry->d_reclen;
        }
    }
}

// The home trash folder's identity when it exists, for the refusal of entries inside it;
// nothing is made.
bool HomeTrashId(const TrashEnvironment& env, FileId& id) {
    const std::string data = HomeDataFolder(env);
    if (data.empty()) {
        return false;
    }
    struct stat st {};
    if (lstat(JoinPath(data, "Trash").c_str(), &st) != 0) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

// Opens (making what is missing) the home trash when it lies on `device`. Returns false with
// `reason` empty when the home trash is on another device, or with `reason` set when it
// cannot be used (no absolute home, cannot be made or opened).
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
    reason = ForeignFolderReason(folder.Get(), env.uid, "ごみ箱のフォルダ", true);
    if (!reason.empty()) {
        return false;
    }
    trash.path = JoinPath(data, "Trash");
    trash.home = true;
    return OpenFilesAndInfo(trash, folder.Get(), env.uid, true, reason);
}

// Opens (making what is missing) the volume trash of the top directory `top` for `uid`.
// Returns false with `reason` set when neither .Trash/$uid nor .Trash-$uid can be used.
bool OpenVolumeTrash(int top, unsigned uid, TrashFolder& trash, std::string& reason) {
    const std::string topPath = DescriptorPath(top);
    if (topPath.empty()) {
        reason = "ボリュームの場所がわかりません。";
        return false;
    }
    const std::string user = std::to_string(uid);
    OwnedFd own = OpenSharedTrash(top, user, uid, true);
    if (own.Valid()) {
        trash.path = JoinPath(topPath, ".Trash/" + user);
    } else {
        own = OpenOwnTrash(top, user, uid, true, reason);
        if (!own.Valid()) {
            return false;
        }
        trash.path = JoinPath(topPath, ".Trash-" + user);
    }
    trash.top = topPath;
    return OpenFilesAndInfo(trash, own.Get(), uid, true, reason);
}

// Whether `name`, an entry of a top directory, is a volume trash (.Trash or .Trash-*).
bool VolumeTrashName(const std::string& name) {
    return name == ".Trash" || name.rfind(".Trash-", 0) == 0;
}

bool Contains(const std::vector<FileId>& ids, const FileId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Whether the entry `name` lies inside a volume trash; `chain` reaches from it to its mount's
// top.
bool InsideVolumeTrash(const MountChain& chain, const std::string& name) {
    if (chain.parentIsTop) {
        return VolumeTrashName(name);
    }
    if (!chain.belowTopName.empty()) {
        return VolumeTrashName(chain.belowTopName);
    }
    return VolumeTrashName(NameOfInode(chain.top.Get(), chain.belowTop.inode));
}

// The path Path= records for the entry `name` of `parentFd`: absolute for the home trash,
// below the top directory for a volume trash. Empty when the entry's place below the top
// cannot be told.
std::string RecordedPathOf(const TrashFolder& trash, int parentFd, const std::string& name,
                           const std::string& originalPath) {
    if (trash.home) {
        return originalPath;
    }
    const std::string parent = DescriptorPath(parentFd);
    if (parent.empty()) {
        return {};
    }
    if (parent == trash.top) {
        return name;
    }
    const std::string prefix = trash.top == "/" ? trash.top : trash.top + "/";
    if (parent.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return parent.substr(prefix.size()) + "/" + name;
}

}  // namespace

SearchRootBounds BoundsOfSearchRoot(const std::string& searchRoot) {
    SearchRootBounds bounds;
    bounds.searchRoot = searchRoot;
    if (searchRoot.empty()) {
        return bounds;
    }
    std::vector<FileId>& above = bounds.above;
    OwnedFd folder(open(searchRoot.c_str(), kPathFlags));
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
    return bounds;
}

bool FindTrash(const TrashEnvironment& env, int parentFd, const std::string& name,
               const std::string& originalPath, const SearchRootBounds& bounds,
               const MountChain* chain, TrashFolder& trash, std::string& recordedPath,
               std::string& reason) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        originalPath.empty() || originalPath[0] != '/') {
        reason = "ごみ箱に移せる項目のパスではありません。";
        return false;
    }
    struct stat entryStat {};
    struct stat parentStat {};
    if (fstatat(parentFd, name.c_str(), &entryStat, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = errno == ENOENT ? std::string("項目がありません。")
                                 : "項目を調べられません (" + ErrorText(errno) + ")。";
        return false;
    }
    if (fstat(parentFd, &parentStat) != 0) {
        reason = "項目のフォルダを調べられません (" + ErrorText(errno) + ")。";
        return false;
    }
    const FileId entryId{entryStat.st_dev, entryStat.st_ino};
    struct statx mount {};
    const bool mountRoot =
        statx(parentFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &mount) == 0 &&
        (mount.stx_attributes & mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    if (entryStat.st_dev != parentStat.st_dev || mountRoot) {
        reason = "マウントポイントはごみ箱に移しません。";
        return false;
    }
    struct statfs fsInfo {};
    if (fstatfs(parentFd, &fsInfo) != 0 || VolatileFileSystem(static_cast<long>(fsInfo.f_type))) {
        reason = "このファイルシステム (tmpfs などの一時的なもの) にはごみ箱がありません。";
        return false;
    }
    if (Contains(bounds.above, entryId)) {
        reason = "検索場所を含むフォルダはごみ箱に移しません。";
        return false;
    }
    MountChain climbed;
    if (chain == nullptr) {
        int error = 0;
        if (!ClimbToMountTop(parentFd, entryId, climbed, error)) {
            reason = "項目の上のフォルダをたどれません (" + ErrorText(error) + ")。";
            return false;
        }
        chain = &climbed;
    }
    FileId homeTrashId;
    if ((HomeTrashId(env, homeTrashId) &&
         (homeTrashId == entryId || Contains(chain->folders, homeTrashId))) ||
        InsideVolumeTrash(*chain, name)) {
        reason = "ごみ箱のフォルダとその中の項目はごみ箱に移しません。";
        return false;
    }
    reason.clear();
    if (!OpenHomeTrash(env, entryStat.st_dev, trash, homeTrashId, reason)) {
        if (!reason.empty() || !OpenVolumeTrash(chain->top.Get(), env.uid, trash, reason)) {
            return false;
        }
    }
    recordedPath = RecordedPathOf(trash, parentFd, name, originalPath);
    if (recordedPath.empty()) {
        reason = "ボリュームの中での項目の場所がわかりません。";
        return false;
    }
    return true;
}

}  // namespace kelvane
