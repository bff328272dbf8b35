#include "platform/trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/files.h"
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

// Writes info/<name>.trashinfo, made with O_EXCL, and flushes it to the disk when `flush`. Returns
// 0, or EEXIST when the name is taken, or the errno of the failing step (the file then removed
// again).
int WriteInfoFile(int infoFolder, const std::string& infoName, const std::string& text,
                  bool flush) {
    OwnedFd fd(openat(infoFolder, infoName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        return errno;
    }
    int error = 0;
    if (WriteAll(fd.Get(), text, error) && flush && fsync(fd.Get()) != 0) {
        error = errno;
    }
    // Closed here, once: its result counts.
    if (close(fd.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        unlinkat(infoFolder, infoName.c_str(), 0);
    }
    return error;
}

// Reserves a free name in info/ from try `attempt` on, writing its info file (flushed when
// `flush`). Returns 0 with `nameInTrash` set and `attempt` past the try used, else the errno
// (EEXIST: every try was taken).
int ReserveName(const TrashFolder& trash, const std::string& name, const std::string& text,
                bool flush, int& attempt, std::string& nameInTrash) {
    while (attempt < kNameTries) {
        nameInTrash = TrashNameCandidate(name, attempt++);
        const int error = WriteInfoFile(trash.info.Get(), nameInTrash + ".trashinfo", text, flush);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

// The identity of files/<nameInTrash> right after the move: what undo requires to find there.
// Left unknown when it cannot be read (undo then refuses the item, which stays in the trash).
void RecordIdentity(const TrashFolder& trash, const std::string& nameInTrash, TrashRecord& record) {
    struct stat st {};
    if (fstatat(trash.files.Get(), nameInTrash.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    record.identity.device = st.st_dev;
    record.identity.inode = st.st_ino;
    record.identity.type = EntryTypeOf(st.st_mode);
    record.identity.zeroSize = S_ISREG(st.st_mode) && st.st_size == 0;
    if (S_ISDIR(st.st_mode)) {
        const DigestResult digest = DigestSubfolderAt(trash.files.Get(), nameInTrash);
        if (digest.error != 0) {
            return;
        }
        record.identity.digest = digest.digest;
        record.digestKey = FolderDigestKey();
    }
    record.identityKnown = true;
}

TrashResult Moved(const TrashFolder& trash, const std::string& nameInTrash,
                  const std::string& originalPath) {
    TrashResult result;
    result.ok = true;
    result.record = {trash.path, nameInTrash, originalPath};
    RecordIdentity(trash, nameInTrash, result.record);
    return result;
}

// What comes right before and right after a rename into the trash.
struct RenameSteps {
    const std::function<void(const std::string&)>& before;
    const Trash::MovedCheck& check;
};

// Renames the entry `name` of `parentFd` into files/ as `nameInTrash`; 0 or the errno.
int RenameIn(const TrashFolder& trash, int parentFd, const std::string& name,
             const std::string& nameInTrash, const std::string& originalPath,
             const RenameSteps& steps) {
    if (steps.before) {
        steps.before(originalPath);
    }
    return renameat2(parentFd, name.c_str(), trash.files.Get(), nameInTrash.c_str(),
                     RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

// After the rename: the moved entry checked in its new place; one that is not the entry meant
// goes back to its place and its info file (in `infoFolder`) is removed. Should its place be
// taken by then, it stays in the trash with its info file, where the desktop's trash shows it.
TrashResult CheckMoved(const TrashFolder& trash, int infoFolder, int parentFd,
                       const std::string& name, const std::string& nameInTrash,
                       const std::string& originalPath, const RenameSteps& steps) {
    if (!steps.check) {
        return Moved(trash, nameInTrash, originalPath);
    }
    const std::string reason = steps.check(trash.files.Get(), nameInTrash);
    if (reason.empty()) {
        return Moved(trash, nameInTrash, originalPath);
    }
    if (renameat2(trash.files.Get(), nameInTrash.c_str(), parentFd, name.c_str(),
                  RENAME_NOREPLACE) == 0) {
        unlinkat(infoFolder, (nameInTrash + ".trashinfo").c_str(), 0);
        return Failure(reason);
    }
    return Failure(reason + "。" +
                   WithError("元の場所に戻せないため、ごみ箱に残っています", errno) + ": " +
                   nameInTrash);
}

// Reserves a name, writes and flushes its info file and renames the item in. The item stays
// on any failure, and no info file is left behind.
TrashResult MoveInto(const TrashFolder& trash, int parentFd, const std::string& name,
                     const std::string& recordedPath, const std::string& originalPath,
                     const RenameSteps& steps) {
    const std::string text = TrashInfoText(recordedPath, std::time(nullptr));
    int attempt = 0;
    for (;;) {
        std::string nameInTrash;
        const int error = ReserveName(trash, name, text, true, attempt, nameInTrash);
        if (error == EEXIST) {
            return Failure("ごみ箱に空いている名前が見つかりません。");
        }
        if (error != 0) {
            return Failure(WithError("ごみ箱に情報ファイルを書けません", error) + "。");
        }
        const int moveError = RenameIn(trash, parentFd, name, nameInTrash, originalPath, steps);
        if (moveError == 0) {
            return CheckMoved(trash, trash.info.Get(), parentFd, name, nameInTrash, originalPath,
                              steps);
        }
        unlinkat(trash.info.Get(), (nameInTrash + ".trashinfo").c_str(), 0);
        if (moveError != EEXIST) {
            return Failure(WithError("ごみ箱に移せません", moveError) + "。");
        }
        // An item in files/ without its info file (left by a crash) keeps its name.
    }
}

// Flushes the prepared info files of one trash with one syncfs; when that fails, each file
// on its own. Those that cannot be flushed are removed and dropped from `prepared`.
void FlushPrepared(std::map<std::string, FreedesktopTrash::Prepared>& prepared,
                   const std::string& trashFolder, int infoFolder) {
    if (syncfs(infoFolder) == 0) {
        return;
    }
    for (auto it = prepared.begin(); it != prepared.end();) {
        const std::string infoName = it->second.nameInTrash + ".trashinfo";
        if (it->second.trashFolder != trashFolder) {
            ++it;
            continue;
        }
        const OwnedFd fd(openat(it->second.infoFolder.Get(), infoName.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.Valid() && fsync(fd.Get()) == 0) {
            ++it;
            continue;
        }
        unlinkat(it->second.infoFolder.Get(), infoName.c_str(), 0);
        it = prepared.erase(it);
    }
}

// The entry at the absolute path `path`, its folder reached from "/" one component at a time
// without following any link.
struct ReachedEntry {
    std::vector<FolderStep> steps;  // "/" first, the entry's folder last
    MountChain chain;               // from the entry's folder up to its mount's top
    std::string name;               // its name in its folder
    std::string originalPath;       // `path` as the trash records it

    int ParentFd() const { return steps.back().fd.Get(); }
};

// Empty when `path` was reached into `entry`, else why not.
std::string ReachFromRoot(const std::string& path, ReachedEntry& entry) {
    std::string folder;
    if (!SplitLastName(path, folder, entry.name)) {
        return "ごみ箱に移せる項目のパスではありません。";
    }
    int error = 0;
    if (!OpenFolderSteps(folder, error, entry.steps) || !ChainFromSteps(entry.steps, entry.chain)) {
        return error == ELOOP || error == ENOTDIR
                   ? "パスの途中にシンボリックリンクかファイルがあります。"
                   : WithError("項目のフォルダを開けません", error) + "。";
    }
    entry.originalPath = folder == "/" ? "/" + entry.name : folder + "/" + entry.name;
    return {};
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
    ReachedEntry entry;
    const std::string unreached = ReachFromRoot(path, entry);
    if (!unreached.empty()) {
        return Failure(unreached);
    }
    return Move(entry.ParentFd(), entry.name, entry.originalPath, searchRoot, &entry.chain, {});
}

FreedesktopTrash::~FreedesktopTrash() {
    DiscardBatch();
}

TrashResult FreedesktopTrash::MoveEntryToTrash(int parentFd, const std::string& name,
                                               const std::string& originalPath,
                                               const std::string& searchRoot) {
    return MoveCheckedEntryToTrash(parentFd, name, originalPath, searchRoot, {});
}

TrashResult FreedesktopTrash::MoveCheckedEntryToTrash(int parentFd, const std::string& name,
                                                      const std::string& originalPath,
                                                      const std::string& searchRoot,
                                                      const MovedCheck& check) {
    return Move(parentFd, name, originalPath, searchRoot, nullptr, check);
}

TrashResult FreedesktopTrash::Move(int parentFd, const std::string& name,
                                   const std::string& originalPath, const std::string& searchRoot,
                                   const MountChain* chain, const MovedCheck& check) {
    bool found = false;
    Prepared prepared = TakePrepared(originalPath, found);
    const std::shared_ptr<const SearchRootBounds> bounds = BoundsFor(searchRoot);
    const RenameSteps steps{beforeRename_, check};
    TrashFolder trash;
    std::string recordedPath;
    std::string reason;
    const bool allowed = FindTrash(Environment(), parentFd, name, originalPath, *bounds, chain,
                                   trash, recordedPath, reason);
    if (found) {
        // Used when every check still leads to the same trash and record; else (refused now,
        // another trash or record, or the name taken in files/ by an orphan) the prepared info
        // file goes and the entry takes the way of an unprepared one.
        if (allowed && prepared.trashFolder == trash.path &&
            prepared.recordedPath == recordedPath &&
            RenameIn(trash, parentFd, name, prepared.nameInTrash, originalPath, steps) == 0) {
            return CheckMoved(trash, prepared.infoFolder.Get(), parentFd, name,
                              prepared.nameInTrash, originalPath, steps);
        }
        unlinkat(prepared.infoFolder.Get(), (prepared.nameInTrash + ".trashinfo").c_str(), 0);
    }
    if (!allowed) {
        return Failure(reason);
    }
    return MoveInto(trash, parentFd, name, recordedPath, originalPath, steps);
}

std::shared_ptr<const SearchRootBounds> FreedesktopTrash::BoundsFor(const std::string& searchRoot) {
    {
        std::lock_guard lock(mutex_);
        if (bounds_ != nullptr && bounds_->searchRoot == searchRoot) {
            return bounds_;
        }
    }
    return std::make_shared<const SearchRootBounds>(BoundsOfSearchRoot(searchRoot));
}

FreedesktopTrash::Prepared FreedesktopTrash::TakePrepared(const std::string& originalPath,
                                                          bool& found) {
    std::lock_guard lock(mutex_);
    const auto it = prepared_.find(originalPath);
    found = it != prepared_.end();
    if (!found) {
        return {};
    }
    Prepared prepared = std::move(it->second);
    prepared_.erase(it);
    return prepared;
}

void FreedesktopTrash::PrepareBatch(const std::vector<std::string>& paths,
                                    const std::string& searchRoot) {
    DiscardBatch();
    const TrashEnvironment env = Environment();
    const auto bounds = std::make_shared<const SearchRootBounds>(BoundsOfSearchRoot(searchRoot));
    const std::time_t now = std::time(nullptr);
    std::map<std::string, Prepared> made;
    std::map<std::string, OwnedFd> trashes;  // one info folder of each trash, for the flush
    for (const std::string& path : paths) {
        if (made.count(path) != 0) {
            continue;
        }
        ReachedEntry entry;
        TrashFolder trash;
        std::string recordedPath;
        std::string reason;
        if (!ReachFromRoot(path, entry).empty() || entry.originalPath != path ||
            !FindTrash(env, entry.ParentFd(), entry.name, path, *bounds, &entry.chain, trash,
                       recordedPath, reason)) {
            continue;  // its own move call reports why
        }
        int attempt = 0;
        std::string nameInTrash;
        if (ReserveName(trash, entry.name, TrashInfoText(recordedPath, now), false, attempt,
                        nameInTrash) != 0) {
            continue;
        }
        if (reservationWatch_) {
            reservationWatch_(TrashRecord(trash.path, nameInTrash, path));
        }
        if (trashes.count(trash.path) == 0) {
            // syncfs needs a descriptor opened for reading, not an O_PATH one.
            trashes.emplace(trash.path, OwnedFd(openat(trash.info.Get(), ".",
                                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        }
        made.emplace(path, Prepared{trash.path, nameInTrash, recordedPath,
                                    OwnedFd(fcntl(trash.info.Get(), F_DUPFD_CLOEXEC, 0))});
    }
    for (const auto& [trashFolder, info] : trashes) {
        FlushPrepared(made, trashFolder, info.Get());
    }
    std::lock_guard lock(mutex_);
    prepared_ = std::move(made);
    bounds_ = bounds;
}

std::vector<TrashRecord> FreedesktopTrash::PreparedRecords() {
    std::lock_guard lock(mutex_);
    std::vector<TrashRecord> records;
    records.reserve(prepared_.size());
    for (const auto& [path, prepared] : prepared_) {
        records.push_back({prepared.trashFolder, prepared.nameInTrash, path});
    }
    return records;
}

void FreedesktopTrash::WatchReservations(std::function<void(const TrashRecord&)> watch) {
    reservationWatch_ = std::move(watch);
}

void FreedesktopTrash::DiscardBatch() {
    std::map<std::string, Prepared> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(prepared_);
        bounds_ = nullptr;
    }
    for (const auto& [path, prepared] : left) {
        unlinkat(prepared.infoFolder.Get(), (prepared.nameInTrash + ".trashinfo").c_str(), 0);
    }
}

}  // namespace kelvane
