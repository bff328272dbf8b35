#include "platform/trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/directory.h"
#include "platform/open_path.h"
#include "platform/trash_info.h"
#include "platform/trash_location.h"

namespace kelvane {

namespace {

// Tries of a name in the trash: the item's own, then random ones. Eight random names that
// all exist already would take a trash of astronomical size.
constexpr int kNameTries = 9;

TrashResult Failure(std::string reason) {
    TrashResult result;
    result.error = std::move(reason);
    return result;
}

std::string WithError(const char* sentence, int error) {
    return std::string(sentence) + " (" + ErrorText(error) + ")";
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes and flushes info/<name>.trashinfo, made with O_EXCL. Returns 0, or EEXIST when the
// name is taken, or the errno of the failing step (the file then removed again).
int WriteInfoFile(int infoFolder, const std::string& infoName, const std::string& text) {
    OwnedFd fd(openat(infoFolder, infoName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        return errno;
    }
    int error = 0;
    if (!WriteAll(fd.Get(), text) || fsync(fd.Get()) != 0) {
        error = errno;
    }
    if (close(fd.Get()) != 0 && error == 0) {
        error = errno;
    }
    fd = OwnedFd(-1);  // closed above: its close result counts
    if (error != 0) {
        unlinkat(infoFolder, infoName.c_str(), 0);
    }
    return error;
}

// The path Path= records: absolute for the home trash, below the top directory for a
// volume trash. Empty when the item's place below the top cannot be told.
std::string RecordedPath(const TrashFolder& trash, int parentFd, const std::string& name,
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

// Reserves a name, writes its info file and renames the item in. The item stays on any
// failure, and no info file is left behind.
TrashResult MoveInto(const TrashFolder& trash, int parentFd, const std::string& name,
                     const std::string& recorded, const std::string& originalPath) {
    const std::string text = TrashInfoText(recorded, std::time(nullptr));
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const std::string candidate = TrashNameCandidate(name, attempt);
        const std::string infoName = candidate + ".trashinfo";
        const int error = WriteInfoFile(trash.info.Get(), infoName, text);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            return Failure(WithError("ごみ箱に情報ファイルを書けません", error) + "。");
        }
        if (renameat2(parentFd, name.c_str(), trash.files.Get(), candidate.c_str(),
                      RENAME_NOREPLACE) == 0) {
            TrashResult result;
            result.ok = true;
            result.record = {trash.path, candidate, originalPath};
            return result;
        }
        const int moveError = errno;
        unlinkat(trash.info.Get(), infoName.c_str(), 0);
        if (moveError != EEXIST) {
            // An item in files/ without its info file (left by a crash) keeps its name.
            return Failure(WithError("ごみ箱に移せません", moveError) + "。");
        }
    }
    return Failure("ごみ箱に空いている名前が見つかりません。");
}

bool Contains(const std::vector<FileId>& ids, const FileId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Refuses an item inside a volume trash; `chain` reaches from the item to its mount's top.
bool InsideVolumeTrash(const MountChain& chain, const std::string& name, const FileId& item) {
    const std::string below =
        chain.belowTop == item ? name : NameOfInode(chain.top.Get(), chain.belowTop.inode);
    return VolumeTrashName(below);
}

}  // namespace

TrashEnvironment ProcessTrashEnvironment() {
    TrashEnvironment env;
    const char* data = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    env.xdgDataHome = data != nullptr ? data : "";
    env.home = home != nullptr ? home : "";
    env.uid = geteuid();
    return env;
}

FreedesktopTrash::FreedesktopTrash(TrashEnvironment environment)
    : fixedEnvironment_(true), environment_(std::move(environment)) {}

TrashEnvironment FreedesktopTrash::Environment() const {
    return fixedEnvironment_ ? environment_ : ProcessTrashEnvironment();
}

TrashResult FreedesktopTrash::MoveToTrash(const std::string& path) {
    return MoveToTrashBelow(path, {});
}

TrashResult FreedesktopTrash::MoveToTrashBelow(const std::string& path,
                                               const std::string& searchRoot) {
    std::string folder;
    std::string name;
    if (!SplitLastName(path, folder, name)) {
        return Failure("ごみ箱に移せる項目のパスではありません。");
    }
    int error = 0;
    const OwnedFd parent = OpenFolderNoLinks(folder, error);
    if (!parent.Valid()) {
        return Failure(error == ELOOP || error == ENOTDIR
                           ? "パスの途中にシンボリックリンクかファイルがあります。"
                           : WithError("項目のフォルダを開けません", error) + "。");
    }
    std::string original = folder == "/" ? "/" + name : folder + "/" + name;
    return MoveEntryToTrash(parent.Get(), name, original, searchRoot);
}

TrashResult FreedesktopTrash::MoveEntryToTrash(int parentFd, const std::string& name,
                                               const std::string& originalPath,
                                               const std::string& searchRoot) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        originalPath.empty() || originalPath[0] != '/') {
        return Failure("ごみ箱に移せる項目のパスではありません。");
    }
    struct stat itemStat {};
    struct stat parentStat {};
    if (fstatat(parentFd, name.c_str(), &itemStat, AT_SYMLINK_NOFOLLOW) != 0) {
        return Failure(errno == ENOENT ? std::string("項目がありません。")
                                       : WithError("項目を調べられません", errno) + "。");
    }
    if (fstat(parentFd, &parentStat) != 0) {
        return Failure(WithError("項目のフォルダを調べられません", errno) + "。");
    }
    const FileId item{itemStat.st_dev, itemStat.st_ino};
    struct statx mount {};
    const bool mountRoot =
        statx(parentFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &mount) == 0 &&
        (mount.stx_attributes & mount.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
    if (itemStat.st_dev != parentStat.st_dev || mountRoot) {
        return Failure("マウントポイントはごみ箱に移しません。");
    }
    struct statfs fsInfo {};
    if (fstatfs(parentFd, &fsInfo) != 0 || VolatileFileSystem(static_cast<long>(fsInfo.f_type))) {
        return Failure("このファイルシステム (tmpfs などの一時的なもの) にはごみ箱がありません。");
    }
    if (!searchRoot.empty() && Contains(FoldersAbove(searchRoot), item)) {
        return Failure("検索場所を含むフォルダはごみ箱に移しません。");
    }
    MountChain chain;
    int error = 0;
    if (!ClimbToMountTop(parentFd, item, chain, error)) {
        return Failure(WithError("項目の上のフォルダをたどれません", error) + "。");
    }
    const TrashEnvironment env = Environment();
    FileId homeTrash;
    if ((HomeTrashId(env, homeTrash) &&
         (homeTrash == item || Contains(chain.folders, homeTrash))) ||
        InsideVolumeTrash(chain, name, item)) {
        return Failure("ごみ箱のフォルダとその中の項目はごみ箱に移しません。");
    }
    TrashFolder trash;
    std::string reason;
    if (!OpenHomeTrash(env, itemStat.st_dev, trash, homeTrash, reason)) {
        if (!reason.empty() || !OpenVolumeTrash(chain.top.Get(), env.uid, trash, reason)) {
            return Failure(reason);
        }
    }
    const std::string recorded = RecordedPath(trash, parentFd, name, originalPath);
    if (recorded.empty()) {
        return Failure("ボリュームの中での項目の場所がわかりません。");
    }
    return MoveInto(trash, parentFd, name, recorded, originalPath);
}

}  // namespace kelvane
