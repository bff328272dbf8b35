#include "platform/trash.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/digest_walk.h"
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
    if (!WriteAll(fd.Get(), text) || (flush && fsync(fd.Get()) != 0)) {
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

// Reserves a free name in info/ from try `attempt` on, writing its info file (flushed when
// `flush`). Returns 0 with `candidate` set and `attempt` past the try used, else the errno
// (EEXIST: every try was taken).
int ReserveName(const TrashFolder& trash, const std::string& name, const std::string& text,
                bool flush, int& attempt, std::string& candidate) {
    while (attempt < kNameTries) {
        candidate = TrashNameCandidate(name, attempt++);
        const int error = WriteInfoFile(trash.info.Get(), candidate + ".trashinfo", text, flush);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

// The identity of files/<candidate> right after the move: what undo requires to find there.
// Left unknown when it cannot be read (undo then refuses the item, which stays in the trash).
void RecordIdentity(const TrashFolder& trash, const std::string& candidate, TrashRecord& record) {
    struct stat st {};
    if (fstatat(trash.files.Get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    record.identity.device = st.st_dev;
    record.identity.inode = st.st_ino;
    record.identity.type = EntryTypeOf(st.st_mode);
    record.identity.zeroSize = S_ISREG(st.st_mode) && st.st_size == 0;
    if (S_ISDIR(st.st_mode)) {
        const DigestResult digest = DigestSubfolderAt(trash.files.Get(), candidate);
        if (digest.error != 0) {
            return;
        }
        record.identity.digest = digest.digest;
        record.digestKey = FolderDigestKey();
    }
    record.identityKnown = true;
}

TrashResult Moved(const TrashFolder& trash, const std::string& candidate,
                  const std::string& originalPath) {
    TrashResult result;
    result.ok = true;
    result.record = {trash.path, candidate, originalPath};
    RecordIdentity(trash, candidate, result.record);
    return result;
}

// What comes right before and right after a rename into the trash.
struct RenameSteps {
    const std::function<void(const std::string&)>& before;
    const Trash::MovedCheck& check;
};

// Renames the entry `name` of `parentFd` into files/ as `candidate`; 0 or the errno.
int RenameIn(const TrashFolder& trash, int parentFd, const std::string& name,
             const std::string& candidate, const std::string& originalPath,
             const RenameSteps& steps) {
    if (steps.before) {
        steps.before(originalPath);
    }
    return renameat2(parentFd, name.c_str(), trash.files.Get(), candidate.c_str(),
                     RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

// After the rename: the moved entry checked in its new place; one that is not the entry meant
// goes back to its place and its info file (in `infoFolder`) is removed. Should its place be
// taken by then, it stays in the trash with its info file, where the desktop's trash shows it.
TrashResult CheckMoved(const TrashFolder& trash, int infoFolder, int parentFd,
                       const std::string& name, const std::string& candidate,
                       const std::string& originalPath, const RenameSteps& steps) {
    if (!steps.check) {
        return Moved(trash, candidate, originalPath);
    }
    const std::string reason = steps.check(trash.files.Get(), candidate);
    if (reason.empty()) {
        return Moved(trash, candidate, originalPath);
    }
    if (renameat2(trash.files.Get(), candidate.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE) ==
        0) {
        unlinkat(infoFolder, (candidate + ".trashinfo").c_str(), 0);
        return Failure(reason);
    }
    return Failure(reason + "。" +
                   WithError("元の場所に戻せないため、ごみ箱に残っています", errno) + ": " +
                   candidate);
}

// Reserves a name, writes and flushes its info file and renames the item in. The item stays
// on any failure, and no info file is left behind.
TrashResult MoveInto(const TrashFolder& trash, int parentFd, const std::string& name,
                     const std::string& recorded, const std::string& originalPath,
                     const RenameSteps& steps) {
    const std::string text = TrashInfoText(recorded, std::time(nullptr));
    int attempt = 0;
    for (;;) {
        std::string candidate;
        const int error = ReserveName(trash, name, text, true, attempt, candidate);
        if (error == EEXIST) {
            return Failure("ごみ箱に空いている名前が見つかりません。");
        }
        if (error != 0) {
            return Failure(WithError("ごみ箱に情報ファイルを書けません", error) + "。");
        }
        const int moveError = RenameIn(trash, parentFd, name, candidate, originalPath, steps);
        if (moveError == 0) {
            return CheckMoved(trash, trash.info.Get(), parentFd, name, candidate, originalPath,
                              steps);
        }
        unlinkat(trash.info.Get(), (candidate + ".trashinfo").c_str(), 0);
        if (moveError != EEXIST) {
            return Failure(WithError("ごみ箱に移せません", moveError) + "。");
        }
        // An item in files/ without its info file (left by a crash) keeps its name.
    }
}

bool Contains(const std::vector<FileId>& ids, const FileId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Refuses an item inside a volume trash; `chain` reaches from the item to its mount's top.
bool InsideVolumeTrash(const MountChain& chain, const std::string& name) {
    if (chain.parentIsTop) {
        return VolumeTrashName(name);
    }
    if (!chain.belowTopName.empty()) {
        return VolumeTrashName(chain.belowTopName);
    }
    return VolumeTrashName(NameOfInode(chain.top.Get(), chain.belowTop.inode));
}

// Whether `item` is one of the folders above the search root `root`. The folders are found
// by climbing from the root; a run asks for one root many times, so the answer is kept for a
// second while the root is the same folder.
bool AboveSearchRoot(const std::string& root, const FileId& item) {
    struct Cache {
        std::string root;
        FileId id;
        std::vector<FileId> above;
        std::chrono::steady_clock::time_point when;
    };
    thread_local Cache cache;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) {
        return false;
    }
    const FileId id{st.st_dev, st.st_ino};
    const auto now = std::chrono::steady_clock::now();
    if (cache.root != root || !(cache.id == id) || now - cache.when > std::chrono::seconds(1)) {
        cache = {root, id, FoldersAbove(root), now};
    }
    return Contains(cache.above, item);
}

// Everything that decides whether and where the entry `name` of `parentFd` may go: fills
// `trash` (opened, made when missing) and `recorded` (its Path=), or returns the refusal.
// `known`: the folders above the item when the caller reached it from "/" (else the check
// climbs to find them).
TrashResult CheckItem(const TrashEnvironment& env, int parentFd, const std::string& name,
                      const std::string& originalPath, const std::string& searchRoot,
                      MountChain* known, TrashFolder& trash, std::string& recorded) {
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
    if (!searchRoot.empty() && AboveSearchRoot(searchRoot, item)) {
        return Failure("検索場所を含むフォルダはごみ箱に移しません。");
    }
    MountChain climbed;
    MountChain& chain = known != nullptr ? *known : climbed;
    int error = 0;
    if (known == nullptr && !ClimbToMountTop(parentFd, item, chain, error)) {
        return Failure(WithError("項目の上のフォルダをたどれません", error) + "。");
    }
    FileId homeTrash;
    if ((HomeTrashId(env, homeTrash) &&
         (homeTrash == item || Contains(chain.folders, homeTrash))) ||
        InsideVolumeTrash(chain, name)) {
        return Failure("ごみ箱のフォルダとその中の項目はごみ箱に移しません。");
    }
    std::string reason;
    if (!OpenHomeTrash(env, itemStat.st_dev, trash, homeTrash, reason)) {
        if (!reason.empty() || !OpenVolumeTrash(chain.top.Get(), env.uid, trash, reason)) {
            return Failure(reason);
        }
    }
    recorded = RecordedPath(trash, parentFd, name, originalPath);
    if (recorded.empty()) {
        return Failure("ボリュームの中での項目の場所がわかりません。");
    }
    TrashResult passed;
    passed.ok = true;
    return passed;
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

// Checks the entry and moves it, through its prepared info file when there is one that
// still fits (`prepared`, taken out of the batch: its file is used or removed here).
TrashResult MoveChecked(const TrashEnvironment& env, int parentFd, const std::string& name,
                        const std::string& originalPath, const std::string& searchRoot,
                        MountChain* known, FreedesktopTrash::Prepared* prepared,
                        const RenameSteps& steps) {
    TrashFolder trash;
    std::string recorded;
    const TrashResult checked =
        CheckItem(env, parentFd, name, originalPath, searchRoot, known, trash, recorded);
    if (prepared != nullptr) {
        const std::string infoName = prepared->nameInTrash + ".trashinfo";
        if (checked.ok && prepared->trashFolder == trash.path && prepared->recorded == recorded &&
            RenameIn(trash, parentFd, name, prepared->nameInTrash, originalPath, steps) == 0) {
            return CheckMoved(trash, prepared->infoFolder.Get(), parentFd, name,
                              prepared->nameInTrash, originalPath, steps);
        }
        // Refused now, another trash or record, or the name taken in files/ (an orphan): the
        // prepared info file goes and the item takes the way of an unprepared one.
        unlinkat(prepared->infoFolder.Get(), infoName.c_str(), 0);
    }
    if (!checked.ok) {
        return checked;
    }
    return MoveInto(trash, parentFd, name, recorded, originalPath, steps);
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
    std::vector<FolderStep> steps;
    MountChain chain;
    if (!OpenFolderSteps(folder, error, steps) || !ChainFromSteps(steps, chain)) {
        return Failure(error == ELOOP || error == ENOTDIR
                           ? "パスの途中にシンボリックリンクかファイルがあります。"
                           : WithError("項目のフォルダを開けません", error) + "。");
    }
    const std::string original = folder == "/" ? "/" + name : folder + "/" + name;
    bool found = false;
    Prepared prepared = TakePrepared(original, found);
    const Trash::MovedCheck noCheck;
    return MoveChecked(Environment(), steps.back().fd.Get(), name, original, searchRoot, &chain,
                       found ? &prepared : nullptr, RenameSteps{beforeRename_, noCheck});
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
    bool found = false;
    Prepared prepared = TakePrepared(originalPath, found);
    return MoveChecked(Environment(), parentFd, name, originalPath, searchRoot, nullptr,
                       found ? &prepared : nullptr, RenameSteps{beforeRename_, check});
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
    const std::time_t now = std::time(nullptr);
    std::map<std::string, Prepared> made;
    std::map<std::string, OwnedFd> trashes;  // one info folder of each trash, for the flush
    for (const std::string& path : paths) {
        std::string folder;
        std::string name;
        int error = 0;
        if (made.count(path) != 0 || !SplitLastName(path, folder, name)) {
            continue;
        }
        std::vector<FolderStep> steps;
        MountChain chain;
        TrashFolder trash;
        std::string recorded;
        const std::string original = folder == "/" ? "/" + name : folder + "/" + name;
        if (original != path || !OpenFolderSteps(folder, error, steps) ||
            !ChainFromSteps(steps, chain) ||
            !CheckItem(env, steps.back().fd.Get(), name, original, searchRoot, &chain, trash,
                       recorded)
                 .ok) {
            continue;  // its own move call reports why
        }
        int attempt = 0;
        std::string candidate;
        if (ReserveName(trash, name, TrashInfoText(recorded, now), false, attempt, candidate) !=
            0) {
            continue;
        }
        if (reservationWatch_) {
            reservationWatch_(TrashRecord(trash.path, candidate, path));
        }
        if (trashes.count(trash.path) == 0) {
            // syncfs needs a descriptor opened for reading, not an O_PATH one.
            trashes.emplace(trash.path, OwnedFd(openat(trash.info.Get(), ".",
                                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
        }
        made.emplace(path, Prepared{trash.path, candidate, recorded,
                                    OwnedFd(fcntl(trash.info.Get(), F_DUPFD_CLOEXEC, 0))});
    }
    for (const auto& [trashFolder, info] : trashes) {
        FlushPrepared(made, trashFolder, info.Get());
    }
    std::lock_guard lock(mutex_);
    prepared_ = std::move(made);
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
    }
    for (const auto& [path, prepared] : left) {
        unlinkat(prepared.infoFolder.Get(), (prepared.nameInTrash + ".trashinfo").c_str(), 0);
    }
}

}  // namespace kelvane
