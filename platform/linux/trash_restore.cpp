#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/open_path.h"
#include "platform/trash.h"
#include "platform/trash_info.h"
#include "platform/trash_location.h"

namespace kelvane {

namespace {

// An info file is a few hundred bytes; a larger one is not ours.
constexpr std::size_t kMaxInfoSize = 1 << 16;

RestoreResult Refused(RestoreRefusal refusal, std::string reason) {
    RestoreResult result;
    result.error = std::move(reason);
    result.refusal = refusal;
    return result;
}

// Whether `path` is absolute and names no "." or ".." and no empty component.
bool PlainAbsolute(std::string_view path) {
    if (path.empty() || path[0] != '/') {
        return false;
    }
    if (path == "/") {
        return true;
    }
    std::size_t pos = 1;
    for (;;) {
        const std::size_t next = std::min(path.find('/', pos), path.size());
        const std::string_view part = path.substr(pos, next - pos);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (next == path.size()) {
            return true;
        }
        pos = next + 1;
    }
}

// What the record itself allows, before the trash is looked at: an identity to compare, and
// an original place strictly below the search root the deletion was given.
RestoreResult CheckRecord(const TrashRecord& record) {
    if (!record.identityKnown) {
        return Refused(RestoreRefusal::NoIdentity, "記録に項目の識別情報がないため、戻しません。");
    }
    if (!PlainAbsolute(record.originalPath)) {
        return Refused(RestoreRefusal::BadRecord, "記録が正しくありません。");
    }
    if (record.searchRoot.empty()) {
        return {true, {}};
    }
    const std::string& root = record.searchRoot;
    const std::string prefix = root == "/" ? root : root + "/";
    if (!PlainAbsolute(root) || record.originalPath.size() <= prefix.size() ||
        record.originalPath.compare(0, prefix.size(), prefix) != 0) {
        return Refused(RestoreRefusal::OutsideRoot, "元の場所が検索場所の中にありません。");
    }
    return {true, {}};
}

// Whether the entry `name` of the trash's files/ folder is still the item the record names:
// the same device, inode and kind (never following a link), and for a folder the same digest
// of everything below it.
RestoreResult CheckTrashedItem(int files, const std::string& name, const TrashRecord& record) {
    struct stat st {};
    if (fstatat(files, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Refused(RestoreRefusal::NotInTrash, "ごみ箱にこの項目がありません。");
    }
    const EntryIdentity& recorded = record.identity;
    if (st.st_dev != recorded.device || st.st_ino != recorded.inode ||
        EntryTypeOf(st.st_mode) != recorded.type) {
        return Refused(RestoreRefusal::OtherItem, "ごみ箱の項目が削除したときのものと違います。");
    }
    if (recorded.type == EntryType::Directory) {
        const DigestResult digest = DigestSubfolderAt(files, name, record.digestKey);
        if (digest.error != 0 || digest.digest != recorded.digest) {
            return Refused(RestoreRefusal::OtherItem,
                           "ごみ箱のフォルダの中身が削除したときと違います。");
        }
    }
    return {true, {}};
}

bool ReadSmallFile(int folder, const std::string& name, std::string& text) {
    OwnedFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        return false;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || text.size() > kMaxInfoSize) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Whether the info file's Path= names `original`: the same absolute path, or (a volume
// trash) the same path below the volume's top.
bool NamesOriginal(const std::string& recorded, const std::string& original) {
    if (recorded.empty()) {
        return false;
    }
    if (recorded[0] == '/') {
        return recorded == original;
    }
    return original.size() > recorded.size() &&
           original.compare(original.size() - recorded.size(), recorded.size(), recorded) == 0 &&
           original[original.size() - recorded.size() - 1] == '/';
}

// Right after the rename back: the entry now at `name` in `parent` must be the item checked
// before it (another process of the user could have put something else in files/ between the
// check and the rename). If it is not, it goes back to files/ under its trash name, and the
// item counts as not put back.
RestoreResult SwappedBack(int files, int parent, const std::string& name,
                          const TrashRecord& record) {
    struct stat st {};
    if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == record.identity.device && st.st_ino == record.identity.inode &&
        EntryTypeOf(st.st_mode) == record.identity.type) {
        return {true, {}};
    }
    renameat2(parent, name.c_str(), files, record.nameInTrash.c_str(), RENAME_NOREPLACE);
    return Refused(RestoreRefusal::OtherItem, "ごみ箱の項目が削除したときのものと違います。");
}

}  // namespace

RestoreResult RestoreFromTrash(const TrashRecord& record) {
    std::string folder;
    std::string name;
    if (record.nameInTrash.empty() || record.nameInTrash.find('/') != std::string::npos ||
        !SplitLastName(record.originalPath, folder, name)) {
        return Refused(RestoreRefusal::BadRecord, "記録が正しくありません。");
    }
    if (RestoreResult allowed = CheckRecord(record); !allowed.ok) {
        return allowed;
    }
    // The trash folder is reached and checked as the move reached and checked it.
    TrashFolder trash;
    std::string reason;
    if (!OpenRecordedTrash(record.trashFolder, ProcessTrashEnvironment().uid, trash, reason)) {
        return Refused(RestoreRefusal::UnsafeTrash, reason);
    }
    const OwnedFd& files = trash.files;
    const OwnedFd& info = trash.info;
    const std::string infoName = record.nameInTrash + ".trashinfo";
    std::string text;
    if (!ReadSmallFile(info.Get(), infoName, text)) {
        return Refused(RestoreRefusal::NotInTrash, "ごみ箱にこの項目がありません。");
    }
    if (RestoreResult same = CheckTrashedItem(files.Get(), record.nameInTrash, record); !same.ok) {
        return same;
    }
    const auto recorded = TrashInfoPath(text);
    if (!recorded || !NamesOriginal(*recorded, record.originalPath)) {
        return Refused(RestoreRefusal::InfoMismatch,
                       "ごみ箱の同じ名前の項目は別の場所から来たものです。");
    }
    int error = 0;
    const OwnedFd parent = OpenFolderNoLinks(folder, error);
    if (!parent.Valid()) {
        return Refused(RestoreRefusal::FolderGone,
                       error == ENOENT ? std::string("元のフォルダがありません。")
                                       : "元のフォルダを開けません (" + ErrorText(error) + ")。");
    }
    if (renameat2(files.Get(), record.nameInTrash.c_str(), parent.Get(), name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        const int moveError = errno;
        if (moveError == EEXIST) {
            return Refused(RestoreRefusal::PlaceTaken, "元の場所に別の項目があります。");
        }
        if (moveError == ENOENT) {
            return Refused(RestoreRefusal::NotInTrash, "ごみ箱にこの項目がありません。");
        }
        return Refused(RestoreRefusal::MoveFailed,
                       "元の場所に戻せません (" + ErrorText(moveError) + ")。");
    }
    if (RestoreResult swapped = SwappedBack(files.Get(), parent.Get(), name, record); !swapped.ok) {
        return swapped;
    }
    unlinkat(info.Get(), infoName.c_str(), 0);
    return {true, {}};
}

ReservedInfo DropUnusedReservation(const TrashRecord& reserved) {
    if (reserved.nameInTrash.empty() || reserved.nameInTrash.find('/') != std::string::npos ||
        reserved.nameInTrash == "." || reserved.nameInTrash == "..") {
        return ReservedInfo::Kept;
    }
    // Reached and checked as the move reached and checked it.
    TrashFolder trash;
    std::string reason;
    if (!OpenRecordedTrash(reserved.trashFolder, ProcessTrashEnvironment().uid, trash, reason)) {
        return ReservedInfo::Gone;
    }
    const OwnedFd& files = trash.files;
    const OwnedFd& info = trash.info;
    struct stat st {};
    if (fstatat(files.Get(), reserved.nameInTrash.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return ReservedInfo::ItemInTrash;
    }
    if (errno != ENOENT) {
        return ReservedInfo::Kept;
    }
    const std::string infoName = reserved.nameInTrash + ".trashinfo";
    std::string text;
    if (!ReadSmallFile(info.Get(), infoName, text)) {
        return errno == ENOENT ? ReservedInfo::Gone : ReservedInfo::Kept;
    }
    const auto recorded = TrashInfoPath(text);
    if (!recorded || !NamesOriginal(*recorded, reserved.originalPath)) {
        return ReservedInfo::Kept;
    }
    return unlinkat(info.Get(), infoName.c_str(), 0) == 0 ? ReservedInfo::Removed
                                                          : ReservedInfo::Kept;
}

}  // namespace kelvane
