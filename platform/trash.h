// Moving files and folders to the desktop's trash, and back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/entry_identity.h"
#include "platform/owned_fd.h"
#include "platform/trash_environment.h"

namespace kelvane {

// Where an item went: enough to put it back. Empty fields when the trash keeps no record
// (a test's scripted trash).
struct TrashRecord {
    TrashRecord() = default;
    TrashRecord(std::string trash, std::string name, std::string original)
        : trashFolder(std::move(trash)),
          nameInTrash(std::move(name)),
          originalPath(std::move(original)) {}

    std::string trashFolder;   // the trash's own folder, holding files/ and info/
    std::string nameInTrash;   // the item's name in files/ (its info file adds ".trashinfo")
    std::string originalPath;  // where it was, absolute

    // What the item was when it went, so that only that item ever comes back: its device,
    // inode and kind, and for a folder the FolderDigest of everything below it under
    // `digestKey` (the moving process's FolderDigestKey). `identityKnown` false: nothing was
    // recorded (a journal written before these were kept), and the item is never put back.
    EntryIdentity identity;
    std::uint64_t digestKey = 0;
    bool identityKnown = false;
    // The folder the deletion was asked to clean up: the item comes back only below it.
    // Empty when the move had no search root (the item's own folder then bounds it).
    std::string searchRoot;

    // The same item in the same trash, from the same place (what a record names; the
    // identity is what it was).
    bool operator==(const TrashRecord& other) const {
        return trashFolder == other.trashFolder && nameInTrash == other.nameInTrash &&
               originalPath == other.originalPath;
    }
};

struct TrashResult {
    TrashResult() = default;
    TrashResult(bool succeeded, std::string reason, TrashRecord where = {})
        : ok(succeeded), error(std::move(reason)), record(std::move(where)) {}

    bool ok = false;
    std::string error;   // one sentence saying why the item stayed, when !ok
    TrashRecord record;  // when ok
};

// Thread: every call may be made from any thread, several at once.
class Trash {
  public:
    virtual ~Trash() = default;
    // Moves the file, folder or symbolic link at the absolute path `path` (the path's own
    // bytes, any encoding) to the trash. Never deletes for good in place of the trash.
    virtual TrashResult MoveToTrash(const std::string& path) = 0;
    // The same, but `searchRoot` (when not empty) and every folder above it are refused: a
    // run never moves the folder it was asked to clean up, nor what holds it.
    virtual TrashResult MoveToTrashBelow(const std::string& path, const std::string& searchRoot) {
        (void)searchRoot;
        return MoveToTrash(path);
    }
    // Moves the entry `name` of the open folder `parentFd` (which stays the caller's), whose
    // absolute path is `originalPath`; the entry is reached from the descriptor only, the
    // path is what the trash records. `searchRoot` as for MoveToTrashBelow. A trash that
    // cannot act on descriptors falls back to the path.
    virtual TrashResult MoveEntryToTrash(int parentFd, const std::string& name,
                                         const std::string& originalPath,
                                         const std::string& searchRoot) {
        (void)parentFd;
        (void)name;
        return MoveToTrashBelow(originalPath, searchRoot);
    }
    // MoveEntryToTrash, then `check` (when given) of the entry in its new place, right after
    // the rename: `check(folderFd, name)` is empty when the entry now at `name` of `folderFd`
    // is the one meant, else one sentence saying what changed. An entry that fails goes back
    // to its place (never over what may stand there by then) without its trash record, and
    // the result is the check's refusal: so an entry swapped in after the caller's check and
    // before the rename never stays in the trash as sent. A trash that cannot reach the
    // entry in its new place moves as MoveEntryToTrash does.
    using MovedCheck = std::function<std::string(int folderFd, const std::string& name)>;
    virtual TrashResult MoveCheckedEntryToTrash(int parentFd, const std::string& name,
                                                const std::string& originalPath,
                                                const std::string& searchRoot,
                                                const MovedCheck& check) {
        (void)check;
        return MoveEntryToTrash(parentFd, name, originalPath, searchRoot);
    }
    // Names the items (absolute paths) whose moves come next, so that the trash can get
    // their records ready together (FreedesktopTrash writes their info files and flushes
    // them to the disk at once, instead of once an item). Nothing moves until its own move
    // call, which still checks the item anew. Default: nothing.
    virtual void PrepareBatch(const std::vector<std::string>& paths,
                              const std::string& searchRoot) {
        (void)paths;
        (void)searchRoot;
    }
    // Drops what PrepareBatch got ready for items that were not moved. Default: nothing.
    virtual void DiscardBatch() {}
    // Where each item of the last PrepareBatch would go (trashFolder, nameInTrash and
    // originalPath; no identity yet): the info files reserved and not yet used or dropped,
    // for a journal that must name them before the first move. Default: none.
    virtual std::vector<TrashRecord> PreparedRecords() { return {}; }
    // Has `watch` called with each info file PrepareBatch reserves, right after it was made
    // (trashFolder, nameInTrash and originalPath), on the thread of PrepareBatch; an empty
    // function stops it. For a journal that must name every reservation even when the process
    // ends inside PrepareBatch. Default: nothing is reserved, nothing called.
    virtual void WatchReservations(std::function<void(const TrashRecord& reserved)> watch) {
        (void)watch;
    }
};

struct MountChain;        // platform/trash_location.h
struct SearchRootBounds;  // platform/trash_location.h

// The freedesktop.org trash (its format 1.0), one item at a time:
// - the home trash $XDG_DATA_HOME/Trash (~/.local/share/Trash when XDG_DATA_HOME is unset,
//   empty or relative) for items on its device; for items elsewhere the volume's
//   $topdir/.Trash/$uid when $topdir/.Trash is a real folder with the sticky bit, else
//   $topdir/.Trash-$uid (made 0700; refused when it is a link or another user's);
// - the info file is reserved with O_EXCL under the item's own name when free (else a name
//   made unique in a constant number of tries), written and flushed to the disk, and only
//   then is the item renamed (renameat2 with RENAME_NOREPLACE, from its parent's descriptor)
//   into files/; when any step fails the info file is removed and the item stays; with a
//   check of the moved entry (MoveCheckedEntryToTrash), an entry that fails it is renamed
//   back (RENAME_NOREPLACE) and its info file removed;
// - never moved: an item on a volatile or pseudo file system (tmpfs, ramfs, proc, sysfs,
//   ...), a mount point, a trash folder or anything inside one, the search root's folders
//   above it. Nothing is copied across devices and nothing is deleted for good.
// The path calls reach the item's parent from "/" one component at a time without
// following any link. Failure reasons are Japanese sentences.
//
// PrepareBatch reserves the names and writes the info files of the items named, then flushes
// them with one syncfs for each trash (a disk flush costs milliseconds; one an item would
// make a run of thousands of items take minutes). A move finds its prepared info file by the
// item's path and uses it when every check still leads to the same trash; a prepared info
// file that is not used is removed by DiscardBatch, by a later PrepareBatch, or when the
// trash goes (after a crash in between, such a file is an info file without item, which
// trash readers show as a broken entry: the item itself is never lost). PrepareBatch also finds
// the folders above its search root, once for the batch: the moves under that root use them
// until the next PrepareBatch or DiscardBatch; a move under another root finds them itself.
// Thread: any; the prepared items and the search root's folders are shared under a lock.
class FreedesktopTrash final : public Trash {
  public:
    // `environment`: where the home trash is; the process's environment when not given.
    FreedesktopTrash() = default;
    explicit FreedesktopTrash(TrashEnvironment environment);

    TrashResult MoveToTrash(const std::string& path) override;
    TrashResult MoveToTrashBelow(const std::string& path, const std::string& searchRoot) override;
    TrashResult MoveEntryToTrash(int parentFd, const std::string& name,
                                 const std::string& originalPath,
                                 const std::string& searchRoot) override;
    TrashResult MoveCheckedEntryToTrash(int parentFd, const std::string& name,
                                        const std::string& originalPath,
                                        const std::string& searchRoot,
                                        const MovedCheck& check) override;
    void PrepareBatch(const std::vector<std::string>& paths,
                      const std::string& searchRoot) override;
    void DiscardBatch() override;
    std::vector<TrashRecord> PreparedRecords() override;
    void WatchReservations(std::function<void(const TrashRecord& reserved)> watch) override;
    ~FreedesktopTrash() override;

    // Called right before each rename into the trash, after every check, with the item's
    // original path; set before the first move. Tests change the entry there, as another
    // program might in the moment between the last check and the rename.
    void SetBeforeRename(std::function<void(const std::string& originalPath)> hook) {
        beforeRename_ = std::move(hook);
    }

    // A reserved, written and flushed info file of an item that has not moved yet.
    struct Prepared {
        std::string trashFolder;
        std::string nameInTrash;
        std::string recordedPath;  // its Path=, decoded
        OwnedFd infoFolder;
    };

  private:
    TrashEnvironment Environment() const;
    // Every move: the entry `name` of `parentFd` checked (FindTrash), then renamed in through
    // its prepared info file when one still fits, else through a new one. `chain`: the folders
    // above the entry when its folder was reached from "/", else null.
    TrashResult Move(int parentFd, const std::string& name, const std::string& originalPath,
                     const std::string& searchRoot, const MountChain* chain,
                     const MovedCheck& check);
    // Takes out the prepared entry of `originalPath`, if any (`found` false otherwise).
    Prepared TakePrepared(const std::string& originalPath, bool& found);
    // The folders above `searchRoot`: the batch's when PrepareBatch named that root, else
    // found now.
    std::shared_ptr<const SearchRootBounds> BoundsFor(const std::string& searchRoot);

    bool fixedEnvironment_ = false;
    TrashEnvironment environment_;
    std::mutex mutex_;
    std::map<std::string, Prepared> prepared_;        // by original path
    std::shared_ptr<const SearchRootBounds> bounds_;  // of the batch's search root
    std::function<void(const std::string&)> beforeRename_;
    std::function<void(const TrashRecord&)> reservationWatch_;  // set between runs only
};

// Why an item stayed in the trash.
enum class RestoreRefusal {
    None,          // put back
    BadRecord,     // the record names no item or no absolute original place
    NoIdentity,    // the record keeps no identity of the item (an older journal)
    OutsideRoot,   // the original place does not lie below the recorded search root
    UnsafeTrash,   // the trash folder cannot be reached as the move reached it
    NotInTrash,    // files/ or the info file is gone
    OtherItem,     // the entry in files/ is not the item that was moved
    InfoMismatch,  // the info file names another original place
    FolderGone,    // the original folder is gone or cannot be opened
    PlaceTaken,    // something is at the original place
    MoveFailed,    // the rename back failed
};

struct RestoreResult {
    bool ok = false;
    std::string error;  // one sentence saying why the item stayed in the trash, when !ok
    RestoreRefusal refusal = RestoreRefusal::None;
};

// Puts a trashed item back: renames files/<name> to its original path with RENAME_NOREPLACE
// (the original folder reached from "/" without following links) and removes its info file.
// Refused, the item staying in the trash: when the record keeps no identity of the item, when
// the original path does not lie below the recorded search root, when the entry in files/
// (lstat through the trash's descriptor) is not the item recorded (device, inode and kind; a
// folder walked again must give its recorded digest), when something is at the original path
// now, when the original folder is gone, or when the trash no longer holds that item (its info
// file is missing or names another path).
// Thread: any.
RestoreResult RestoreFromTrash(const TrashRecord& record);

// What became of an info file that a deletion reserved before an item's move.
enum class ReservedInfo {
    Removed,      // the item never moved: its info file was removed
    ItemInTrash,  // files/<name> is there: the item moved (or something took its name)
    Gone,         // no such info file any more
    Kept,         // it names another place or cannot be read: left alone
};

// Removes info/<nameInTrash>.trashinfo of `reserved` (its trashFolder, nameInTrash and
// originalPath) when files/<nameInTrash> is absent and the info file still names the
// original path: the record of an item that never moved, left by a run that ended between
// the reservation and the move. Nothing else is ever removed.
// Thread: any.
ReservedInfo DropUnusedReservation(const TrashRecord& reserved);

#ifdef _WIN32
// Windows: the shell's Recycle Bin, one item at a time (SHFileOperationW, FO_DELETE with undo
// allowed, no confirmation, progress or error window). The shell deletes for good, without a
// word, an item whose place has no Recycle Bin; so before the first item of each place (each
// volume, or each folder under wine, whose bin is the freedesktop trash of its home and takes
// only items of that file system) a check file of the program's own goes to the bin, must be
// found there and put back: a place that fails the check is refused, with its reason, and
// nothing of it is moved. Every refusal of the shell is reported with the system's reason.
// The record names the item by its parsing name in the bin folder (under wine, by its entry's
// name in the trash), for RestoreFromTrash, and keeps its identity (volume serial, file ID, kind,
// and a folder's digest) read from the item right before the shell moves it. A moved item the
// bin cannot name is recorded with kNameUnknown for its name there, and never put back.
// The bin reserves nothing ahead of a move: PrepareBatch only remembers the items named, and
// PreparedRecords names each (its original path, no name in the bin yet) until it moves, so
// that a journal written ahead knows what may have moved before it heard of the move.
// Thread: any; the moves are made one at a time under a lock.
class RecycleBin final : public Trash {
  public:
    TrashResult MoveToTrash(const std::string& path) override;
    TrashResult MoveToTrashBelow(const std::string& path, const std::string& searchRoot) override;
    // The entry reached from `parentFd` must be the one `originalPath` names now (the shell
    // moves only by path).
    TrashResult MoveEntryToTrash(int parentFd, const std::string& name,
                                 const std::string& originalPath,
                                 const std::string& searchRoot) override;
    void PrepareBatch(const std::vector<std::string>& paths,
                      const std::string& searchRoot) override;
    void DiscardBatch() override;
    std::vector<TrashRecord> PreparedRecords() override;

    // The TrashRecord::trashFolder of every item this trash moves.
    static constexpr const char* kFolder = "shell:RecycleBinFolder";
    // The TrashRecord::nameInTrash of a moved item the bin could not name: no item of the bin
    // is named so ('?' is in no file name), so the journal keeps the item, and undo leaves it in
    // the bin with its reason.
    static constexpr const char* kNameUnknown = "?";

  private:
    // Empty when items of the folder `folder` can go to the bin and come back; else why not.
    std::string UndoCheck(const std::string& folder);
    // The name in the bin (win::BinItem::parsingName) of the item from `path` that was not in
    // the bin at the last listing, or empty; the bin as listed now becomes the last listing.
    std::string FindMoved(const std::string& path);
    // Moves `path` after the bin's own checks; `lastCheck`, when given, runs right before the
    // shell is asked (empty: go on; else why not), so nothing slow comes between the two.
    TrashResult Send(const std::string& path, const std::string& searchRoot,
                     const std::function<std::string()>& lastCheck);

    std::mutex mutex_;
    std::map<std::string, std::string> checkedPlaces_;  // place -> refusal (empty: fine)
    std::set<std::string> seen_;                        // the bin's items at the last listing
    bool seenRead_ = false;
    std::vector<std::string> prepared_;  // the items of the last PrepareBatch not yet moved
};
using SystemTrash = RecycleBin;

// The name in the bin of the item that came from `reserved`'s original path and is still the
// item it names (volume serial, file ID and kind), or empty: for a deletion that ended between
// a move and its record in the journal. Empty also when the bin cannot tell where its items lie.
std::string FindInRecycleBin(const TrashRecord& reserved);
#else
using SystemTrash = FreedesktopTrash;
#endif

}  // namespace kelvane
