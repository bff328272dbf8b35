#include "platform/entry_recheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/folder_open.h"
#include "platform/recheck_reason.h"

namespace kelvane {

namespace {

EntryType TypeOfMode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryType::Directory;
    }
    if (S_ISREG(mode)) {
        return EntryType::File;
    }
    return S_ISLNK(mode) ? EntryType::Link : EntryType::Other;
}

// What stands in the way of reaching the folder `relative` below `root`, in the words of what
// changed. The open reports a link or a file on the way alike (ENOTDIR or ELOOP); the way is
// walked again, one name at a time and only on such a failure, to tell which.
std::string ParentReason(int root, std::string_view relative, int error) {
    if (error == ENOTDIR || error == ELOOP) {
        OwnedFd held;
        int folder = root;
        while (!relative.empty()) {
            const auto slash = relative.find('/');
            const std::string name(relative.substr(0, slash));
            struct stat st {};
            if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                break;
            }
            if (S_ISLNK(st.st_mode)) {
                return "途中のフォルダがシンボリックリンクに変わりました";
            }
            const FolderOpenResult next = OpenSubfolderBeneath(folder, name);
            if (!S_ISDIR(st.st_mode) || next.fd < 0) {
                if (next.fd >= 0) {
                    close(next.fd);
                }
                break;
            }
            held.Reset(next.fd);
            folder = next.fd;
            relative =
                slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        }
    }
    return WayReason(error);
}

}  // namespace

HeldSearchRoot::HeldSearchRoot(const std::string& path, std::uint64_t device, std::uint64_t inode)
    : prefix_(path) {
    if (prefix_.empty() || prefix_.back() != '/') {
        prefix_.push_back('/');
    }
    if (path.empty()) {
        reason_ = "どの検索で見つけた項目かわかりません";
        return;
    }
    root_.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!root_.Valid()) {
        reason_ = ReasonWithError("検索したフォルダを開けません", errno);
    } else if (fstat(root_.Get(), &st) != 0 || st.st_dev != device || st.st_ino != inode) {
        reason_ = "検索したフォルダが別のフォルダに変わりました";
        root_.Reset();
    }
}

RecheckResult HeldSearchRoot::Recheck(std::string_view item, const EntryIdentity& recorded) const {
    RecheckResult result;
    if (!reason_.empty()) {
        result.reason = reason_;
        return result;
    }
    const std::optional<BelowRoot> below = SplitBelowRoot(prefix_, item);
    if (!below) {
        result.reason = "検索したフォルダの下にありません";
        return result;
    }
    const std::string_view parentPath = below->parentPath;
    const FolderOpenResult parent = OpenFolderBeneath(root_.Get(), parentPath);
    if (parent.fd < 0) {
        result.reason = ParentReason(root_.Get(), parentPath, parent.error);
        return result;
    }
    result.parent.Reset(parent.fd);
    result.name = std::string(below->name);
    result.reason = EntryReasonAt(result.parent.Get(), result.name, recorded);
    return result;
}

std::string EntryReasonAt(int folder, const std::string& name, const EntryIdentity& recorded) {
    struct stat st {};
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::string("項目がありません")
                               : ReasonWithError("項目を調べられません", errno);
    }
    const EntryType type = TypeOfMode(st.st_mode);
    std::string reason = EntryChangeReason(recorded, st.st_dev, st.st_ino, type,
                                           static_cast<std::uint64_t>(st.st_size));
    if (reason.empty() && type == EntryType::Directory) {
        reason = FolderChangeReason(folder, name, recorded.digest);
    }
    return reason;
}

}  // namespace kelvane
