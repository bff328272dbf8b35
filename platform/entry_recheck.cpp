// One copy for both systems, above the system's own facts (entry_facts.h) and folder opens
// (folder_open.h): on Windows a descriptor holds a handle, a device is a volume serial number
// and an inode a file ID.
#include "platform/entry_recheck.h"

#include <cerrno>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/entry_facts.h"
#include "platform/folder_open.h"
#include "platform/recheck_reason.h"

namespace kelvane {

namespace {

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
            EntryFacts facts;
            if (EntryFactsAt(folder, name, facts) != 0) {
                break;
            }
            if (facts.type == EntryType::Link) {
                return "途中のフォルダがシンボリックリンクに変わりました";
            }
            OwnedFd next(OpenSubfolderBeneath(folder, name).fd);
            if (facts.type != EntryType::Directory || !next.Valid()) {
                break;
            }
            held = std::move(next);
            folder = held.Get();
            relative =
                slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        }
    }
    return WayReason(error);
}

}  // namespace

HeldSearchRoot::HeldSearchRoot(const std::string& path, std::uint64_t device, std::uint64_t inode)
    : prefix_(path) {
    EndWithSlash(prefix_);
    if (path.empty()) {
        reason_ = "どの検索で見つけた項目かわかりません";
        return;
    }
    OpenedRoot opened = OpenRootFolder(path);
    if (!opened.fd.Valid()) {
        reason_ = ReasonWithError("検索したフォルダを開けません", opened.error);
    } else if (!opened.Is(device, inode)) {
        reason_ = "検索したフォルダが別のフォルダに変わりました";
    } else {
        root_ = std::move(opened.fd);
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
    EntryFacts now;
    if (const int error = EntryFactsAt(folder, name, now); error != 0) {
        return error == ENOENT ? std::string("項目がありません")
                               : ReasonWithError("項目を調べられません", error);
    }
    std::string reason = EntryChangeReason(recorded, now.device, now.inode, now.type, now.size);
    if (reason.empty() && now.type == EntryType::Directory) {
        reason = FolderChangeReason(folder, name, recorded.digest);
    }
    return reason;
}

}  // namespace kelvane
