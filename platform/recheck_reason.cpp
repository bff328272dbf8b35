/*
 * Finds what differs between a recorded entry and what is there now, and words it for the user. An
 * empty string means no difference was found. The checks go from cheap to costly: identity and
 * size come from values the caller passes in, while a folder's contents are digested again.
 */
#include "platform/recheck_reason.h"

#include <cerrno>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/entry_identity.h"

namespace kelvane {

// With the prefix "/r/", "/r/a/b/c" gives "a/b" and "c", and "/r/c" gives an empty parent and "c".
// Both views point into item, so its text must outlive the result.
std::optional<BelowRoot> SplitBelowRoot(std::string_view prefix, std::string_view item) {
    if (item.size() <= prefix.size() || item.substr(0, prefix.size()) != prefix ||
        item.back() == '/') {
        return std::nullopt;
    }
    const std::string_view relative = item.substr(prefix.size());
    const auto slash = relative.rfind('/');
    if (slash == std::string_view::npos) {
        return BelowRoot{{}, relative};
    }
    return BelowRoot{relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string EntryChangeReason(const EntryIdentity& recorded, std::uint64_t device,
                              std::uint64_t inode, EntryType type, std::uint64_t size) {
    // An inode number is unique only within its device, so both must match.
    if (device != recorded.device || inode != recorded.inode || type != recorded.type) {
        return recorded.type == EntryType::Directory ? "別のフォルダです" : "別のファイルです";
    }
    // Size counts only for an entry recorded as empty; other size changes are not reported here.
    if (recorded.zeroSize && size != 0) {
        return "空ではありません";
    }
    return {};
}

std::string ReasonWithError(const char* sentence, int error) {
    return std::string(sentence) + " (" + ErrorText(error) + ")";
}

std::string WayReason(int error) {
    switch (error) {
        case ELOOP:
            return "途中のフォルダがシンボリックリンクに変わりました";
        case ENOTDIR:
            return "途中のフォルダがフォルダではなくなりました";
        case ENOENT:
            return "途中のフォルダがありません";
        case EXDEV:
            return "途中に別のファイルシステムがマウントされました";
        default:
            return ReasonWithError("項目のフォルダを開けません", error);
    }
}

std::string FolderChangeReason(int parent, const std::string& name, std::uint64_t recorded) {
    // Zero stands for no usable digest, so the folder is refused without being read.
    if (recorded == 0) {
        return "検索のときに中を調べきれなかったフォルダです";
    }
    const DigestResult now = DigestSubfolderAt(parent, name);
    // Must come before the comparison, as a failed walk has no digest to trust.
    if (now.error != 0) {
        return ReasonWithError("フォルダの中を調べられません", now.error);
    }
    if (now.digest == recorded) {
        return {};
    }
    // A folder the search found empty has the digest of no entries: anything now is new.
    return recorded == FolderDigest{}.Value() ? "新しい項目があります"
                                              : "フォルダの中身が変わりました";
}

}  // namespace kelvane
