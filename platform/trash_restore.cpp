/*
 * Moves an item from the trash back to where it was. RestoreFromTrash checks the record, opens the
 * trash, and reads the info file to confirm that the item is the recorded one; then it opens the
 * original folder, renames the item into it and removes the info file. The rename is the first
 * step that changes anything, so a refusal leaves the item in the trash with its info file.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/directory.h"
#include "platform/open_path.h"
#include "platform/trash.h"
#include "platform/trash_info.h"
#include "platform/trash_location.h"

namespace kelvane {

namespace {

// An info file is a few hundred bytes; a larger one is not ours.
constexpr std::size_t kMaxInfoSize = 1 << 16;

RestoreResult Refused(std::string reason) {
    RestoreResult result;
    result.error = std::move(reason);
    return result;
}

bool ReadSmallFile(int folder, const std::string& name, std::string& text) {
    // O_NONBLOCK keeps the open from waiting forever if the name belongs to a FIFO; O_NOFOLLOW
    // refuses a link.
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
        // The size is tested before the next block is added, so a file of exactly 65536 bytes is
        // accepted and `text` never grows more than one buffer past the limit. `text` must come in
        // empty.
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
    // The size test comes first so that the subtractions cannot wrap. The byte before the match
    // must be '/', so that whole names are compared: "docs/a" matches "/mnt/docs/a" but not
    // "/mnt/olddocs/a".
    return original.size() > recorded.size() &&
           original.compare(original.size() - recorded.size(), recorded.size(), recorded) == 0 &&
           original[original.size() - recorded.size() - 1] == '/';
}

}  // namespace

RestoreResult RestoreFromTrash(const TrashRecord& record) {
    std::string folder;
    std::string name;
    // A '/' in the name would let the calls below reach outside files/ and info/.
    if (record.nameInTrash.empty() || record.nameInTrash.find('/') != std::string::npos ||
        !SplitLastName(record.originalPath, folder, name)) {
        return Refused("記録が正しくありません。");
    }
    // The trash folder is reached and checked as the move reached and checked it.
    TrashFolder trash;
    std::string reason;
    if (!OpenRecordedTrash(record.trashFolder, ProcessTrashEnvironment().uid, trash, reason)) {
        return Refused(reason);
    }
    const OwnedFd& files = trash.files;
    const OwnedFd& info = trash.info;
    const std::string infoName = record.nameInTrash + ".trashinfo";
    std::string text;
    if (!ReadSmallFile(info.Get(), infoName, text)) {
        return Refused("ごみ箱にこの項目がありません。");
    }
    const auto recorded = TrashInfoPath(text);
    // A name in the trash can be taken by another item once the first has gone, so the name alone
    // does not prove which item this is.
    if (!recorded || !NamesOriginal(*recorded, record.originalPath)) {
        return Refused("ごみ箱の同じ名前の項目は別の場所から来たものです。");
    }
    int error = 0;
    const OwnedFd parent = OpenFolderNoLinks(folder, error);
    if (!parent.Valid()) {
        return Refused(error == ENOENT ? std::string("元のフォルダがありません。")
                                       : "元のフォルダを開けません (" + ErrorText(error) + ")。");
    }
    // RENAME_NOREPLACE makes the test for an existing item and the move one step, so nothing that
    // appears at the original place in between is overwritten.
    if (renameat2(files.Get(), record.nameInTrash.c_str(), parent.Get(), name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        const int moveError = errno;
        if (moveError == EEXIST) {
            return Refused("元の場所に別の項目があります。");
        }
        if (moveError == ENOENT) {
            return Refused("ごみ箱にこの項目がありません。");
        }
        return Refused("元の場所に戻せません (" + ErrorText(moveError) + ")。");
    }
    // Removed only after the move: the other way round, a failed move would leave an item in the
    // trash with no record of its origin. The result is ignored because the item is already back.
    unlinkat(info.Get(), infoName.c_str(), 0);
    return {true, {}};
}

}  // namespace kelvane
