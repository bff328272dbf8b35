// The journal of the last deletion: where each item that a deletion run or the single-item
// delete moved went, so that it can be put back later (kelvane-scan --undo).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/owned_fd.h"
#include "platform/trash.h"

namespace kelvane {

// $XDG_STATE_HOME/kelvane/last-deletion, or ~/.local/state/kelvane/last-deletion when
// XDG_STATE_HOME is unset, empty or relative. Empty when no absolute home is known.
// `xdgStateHome` and `home` as the environment gives them.
std::string DeletionJournalPath(const std::string& xdgStateHome, const std::string& home);
// The same in the environment of this process ($HOME or the password database).
std::string DeletionJournalPath();

// The file's text: a first line "KELVANE last-deletion 2", then one line an item (RecordLine):
// trash folder, name in the trash, original path and search root, percent-encoded, then the
// item's device, inode, kind, whether a zero-size file, folder digest and digest key, in
// decimal ("-" in the device field for a record without identity), separated by TABs.
std::string DeletionJournalText(const std::vector<TrashRecord>& moved);
// Reads that text back, or a journal of the first format ("KELVANE last-deletion 1": trash
// folder, name and original path only), whose records keep no identity and so never come
// back. Returns false when it is not a journal (a line it cannot read).
bool ParseDeletionJournal(const std::string& text, std::vector<TrashRecord>& moved);

// Replaces the journal at `path` with `moved` (its folder made 0700 when missing), all or
// nothing, through the same replace-safely helper as the settings. Returns false with `error`
// set (errno) when it could not be written; the old journal then stays whole.
// Thread: any.
bool SaveDeletionJournal(const std::string& path, const std::vector<TrashRecord>& moved,
                         int& error);
// Reads the journal at `path`. Returns false with `error` set (errno, or EINVAL for a file
// that is not a journal); a missing file is ENOENT.
bool LoadDeletionJournal(const std::string& path, std::vector<TrashRecord>& moved, int& error);

// What UndoDeletion did: which items came back and which stayed in the trash, by their index
// in the items it was given, and whether the journal was written.
struct UndoOutcome {
    std::vector<std::size_t> restored;  // in the order they came back: the last moved first
    std::vector<std::size_t> stayed;    // in the order they moved
    std::vector<TrashRecord> kept;      // the items of `stayed`, in the same order
    bool saved = false;                 // the journal was replaced with `kept`
    int error = 0;                      // errno of a journal that could not be written
};

// 元に戻す and kelvane-scan --undo: puts back every item of a deletion (`moved`, in the order
// they moved) with RestoreFromTrash, the last moved first (the way back is the way they went,
// reversed), calling `each` (when given) after each try with the item's index and the result.
// Then, with `save`, the items that stayed replace the journal at `journal`
// (SaveDeletionJournal), so that a later undo tries them again.
// Thread: any.
UndoOutcome UndoDeletion(
    const std::vector<TrashRecord>& moved, const std::string& journal, bool save,
    const std::function<void(std::size_t index, const RestoreResult& result)>& each = {});

// The sentence a deletion or undo refused because another one runs shows.
inline constexpr const char* kDeletionBusyText = "別の削除が実行中です";

// Beside the journal: the lock that lets one deletion or undo of the user run at a time
// (`journal`.lock), and the journal a deletion writes ahead while it runs (`journal`.running).
std::string DeletionLockPath(const std::string& journal);
std::string RunningJournalPath(const std::string& journal);

// Takes the lock of deletions (flock, exclusive, without waiting) on the lock file beside
// `journal` (its folder made 0700 when missing). Returns the held descriptor, or an invalid
// one with `error` set: EWOULDBLOCK when another process holds it (kDeletionBusyText), else
// the errno. The lock goes with the descriptor (and with the process, however it ends).
// Thread: any.
OwnedFd LockDeletions(const std::string& journal, int& error);

// The journal a deletion run writes ahead, so that however the run ends (a signal, kill -9,
// a crash) what it moved is known and the info files it reserved in vain can be removed:
// before the first move of each batch, the batch of info files the trash reserved (a line
// "R" and the record of each, with the identity the item must have), flushed to the disk;
// after each move, a line "M" and the record of where the item went, written at once and
// flushed to the disk with the next batch. The file is `journal`.running, made on the first
// batch; Finish turns it into the journal of the last deletion.
// Thread: one thread at a time (the run's worker while it runs, then the main thread).
class DeletionJournalWriter {
  public:
    explicit DeletionJournalWriter(std::string journal);
    ~DeletionJournalWriter();

    // One info file the trash has just reserved (Trash::WatchReservations), before the batch
    // is complete: written at once, without its identity, so that an end of the process while
    // the trash prepares still leaves it named.
    void Reserving(const TrashRecord& record);
    void Reserved(const std::vector<TrashRecord>& records);
    void Moved(const TrashRecord& record);
    // 0, or the errno of the first write that failed (the run goes on; the journal of the
    // last deletion is still written at its end).
    int Error() const { return error_; }
    // The run ended: `moved` (when not empty) replaces the journal of the last deletion, and
    // the journal written ahead goes once that is done. Returns false with `error` set when the
    // journal could not be written (the journal written ahead then stays, for the next run
    // to recover).
    bool Finish(const std::vector<TrashRecord>& moved, int& error);

  private:
    bool Append(const std::string& text);

    std::string journal_;
    OwnedFd fd_;
    int error_ = 0;
};

// What RecoverDeletionJournal found.
struct JournalRecovery {
    std::size_t moved = 0;                // items the interrupted run moved, now the journal
    std::size_t reservationsDropped = 0;  // info files reserved in vain, removed
    int error = 0;                        // errno of a journal that could not be read or written
};

// Called with the lock held, at the start of every deletion and undo: when a run ended
// without finishing its journal (`journal`.running is there), the items it recorded as moved
// (and those reserved whose item is in the trash now) become the journal of the last
// deletion, and each info file it reserved whose item never moved is removed
// (DropUnusedReservation: only those the journal names, only when the item is absent from
// files/). Then the journal written ahead goes.
JournalRecovery RecoverDeletionJournal(const std::string& journal);

// How the start of a deletion or an undo went (BeginDeletion).
struct DeletionStart {
    bool busy = false;  // another process holds the lock: nothing may start (kDeletionBusyText)
    OwnedFd lock;       // the lock of deletions, held; invalid when busy or not made
    int lockError = 0;  // errno of a lock file that could not be made (the run goes on alone)
    JournalRecovery recovery;  // what an interrupted run left, recovered (not when busy)
};

// The first step of every deletion and undo, the window's and kelvane-scan's alike: takes the
// lock of deletions beside `journal` (LockDeletions) and, unless another process holds it,
// recovers what an interrupted run left (RecoverDeletionJournal). Each caller reports the
// outcome in its own way. Thread: any.
DeletionStart BeginDeletion(const std::string& journal);

}  // namespace kelvane
