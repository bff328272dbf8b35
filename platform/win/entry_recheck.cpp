// Windows: the search root is held open by its handle; each target's folder is reached from it
// one name at a time without following a reparse point, and the entry is opened as itself
// (a junction or symbolic link is not followed) for its volume, file ID and attributes.
#include "platform/entry_recheck.h"

#include <io.h>

#include <cerrno>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/folder_open.h"
#include "platform/recheck_reason.h"
#include "platform/win/wide_path.h"

namespace kelvane {

// Every failure here leaves a text in reason_ and root_ unset. The object can still be used: each
// Recheck then answers with that same reason.
HeldSearchRoot::HeldSearchRoot(const std::string& path, std::uint64_t device, std::uint64_t inode)
    : prefix_(path) {
    // With the ending separator, "C:/ab/x" does not begin with the prefix "C:/a/", though it does
    // begin with "C:/a".
    if (prefix_.empty() || prefix_.back() != '/') {
        prefix_.push_back('/');
    }
    if (path.empty()) {
        reason_ = "どの検索で見つけた項目かわかりません";
        return;
    }
    const std::wstring wide = win::SystemPath(path);
    win::Handle folder(CreateFileW(wide.c_str(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.Valid()) {
        reason_ = ReasonWithError("検索したフォルダを開けません", win::ErrnoFrom(GetLastError()));
        return;
    }
    win::FileIdentity identity;
    DWORD code = 0;
    // The path may name another folder by now, so volume and file ID must both equal those
    // recorded at the search.
    if (!win::IdentityOf(folder.Get(), identity, code) || identity.volume != device ||
        identity.index != inode) {
        reason_ = "検索したフォルダが別のフォルダに変わりました";
        return;
    }
    // From here the descriptor holds the folder open, and Recheck starts from it instead of
    // looking the path up again.
    root_.Reset(win::DescriptorOf(std::move(folder)));
    if (!root_.Valid()) {
        reason_ = ReasonWithError("検索したフォルダを開けません", EMFILE);
    }
}

// An empty reason in the result means the entry still matches the record.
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
        result.reason = WayReason(parent.error);
        return result;
    }
    // The result owns the parent descriptor, also when the entry turns out changed. The caller can
    // thus act on the name in the very folder that was checked.
    result.parent.Reset(parent.fd);
    result.name = std::string(below->name);
    result.reason = EntryReasonAt(result.parent.Get(), result.name, recorded);
    return result;
}

// Returns an empty string when nothing changed. The name is looked up in the open folder, not
// through a path.
std::string EntryReasonAt(int folder, const std::string& name, const EntryIdentity& recorded) {
    DWORD code = 0;
    const win::Handle entry =
        win::OpenRelative(win::HandleOf(folder), win::WidenText(name), false, code);
    win::FileIdentity now;
    // The code comes from whichever of the two calls failed, as the second runs only after the
    // first succeeded.
    if (!entry.Valid() || !win::IdentityOf(entry.Get(), now, code)) {
        const int error = win::ErrnoFrom(code);
        return error == ENOENT ? std::string("項目がありません")
                               : ReasonWithError("項目を調べられません", error);
    }
    const EntryType type = win::EntryTypeOf(now.attributes);
    std::string reason = EntryChangeReason(recorded, now.volume, now.index, type, now.size);
    // A folder can keep its identity while its contents change, so it is also compared with the
    // recorded digest, but only once the first test has found no difference.
    if (reason.empty() && type == EntryType::Directory) {
        reason = FolderChangeReason(folder, name, recorded.digest);
    }
    return reason;
}

}  // namespace kelvane
