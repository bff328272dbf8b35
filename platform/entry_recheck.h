// Whether an entry the search listed is still the one on disk, checked just before it moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/entry_identity.h"
#include "platform/owned_fd.h"

namespace kelvane {

// A re-checked entry: its parent folder, open, and its name there; or, when the entry is not
// the one recorded (or cannot be reached), `reason`, one sentence saying what changed.
struct RecheckResult {
    OwnedFd parent;
    std::string name;
    std::string reason;

    bool Ok() const { return reason.empty(); }
};

// The search root held open for the length of a deletion, so that every target is reached
// from the folder the search walked and not from whatever its path names later.
//
// Opening follows a link at the root's path itself, as the search did, and then requires the
// device and inode the search recorded: a root replaced since is refused whole (Reason()).
// Recheck reaches a target's parent from the held root one folder at a time, following no link
// and entering no other device, and compares the entry (fstatat, AT_SYMLINK_NOFOLLOW) with its
// recorded identity: same device, inode and kind; a file recorded as zero-size still
// zero-size; a folder walked again gives its recorded digest (one walk of that folder). A folder
// whose recorded digest is 0 (the search could not read it to its end) never matches.
// What passes may still change between the check and the move that follows it; the window is
// the length of the two system calls of the move, not the minutes since the search.
// Thread: any; one object is used by one thread at a time.
class HeldSearchRoot {
  public:
    // An empty `path` (rows that no search made) holds nothing: every target is refused.
    HeldSearchRoot(const std::string& path, std::uint64_t device, std::uint64_t inode);

    // Empty when the root is held; else why the run cannot check anything below it.
    const std::string& Reason() const { return reason_; }

    // `item`: an absolute path strictly below the root's path (the caller has refused the
    // others); `recorded`: what the search saw of it.
    RecheckResult Recheck(std::string_view item, const EntryIdentity& recorded) const;

  private:
    std::string prefix_;  // the root's path with one '/' at its end
    OwnedFd root_;
    std::string reason_;
};

// What changed in the entry `name` of the open folder `folder` since the search recorded it
// (`recorded`), compared as Recheck compares it (a folder walked again): empty when nothing.
// The deletion run asks it again of an entry just renamed into the trash, in its new place.
std::string EntryReasonAt(int folder, const std::string& name, const EntryIdentity& recorded);

}  // namespace kelvane
