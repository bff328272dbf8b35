// The words in which the re-check before a move says what changed, the same on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/entry_identity.h"

namespace kelvane {

// The entry `item` below the search root whose path ends in '/' (`prefix`): its parent
// folder relative to the root (empty for the root itself) and the entry's own name.
struct BelowRoot {
    std::string_view parentPath;
    std::string_view name;
};

// `item` split as BelowRoot, or nothing when it is not strictly below `prefix` (or ends in '/').
std::optional<BelowRoot> SplitBelowRoot(std::string_view prefix, std::string_view item);

// `sentence`, then the text of the errno `error` in parentheses.
std::string ReasonWithError(const char* sentence, int error);

// Why the folder of an entry could not be reached from the search root, from the errno of the
// open that failed on the way (a link, a file, nothing or another file system where a folder
// was).
std::string WayReason(int error);

// What changed in an entry since the search recorded it, from what stands there now (its
// device, inode, kind and size): empty when it is still the same entry as far as these tell
// (a folder's contents are compared apart, by FolderChangeReason).
std::string EntryChangeReason(const EntryIdentity& recorded, std::uint64_t device,
                              std::uint64_t inode, EntryType type, std::uint64_t size);

// Compares the folder `name` of the open folder `parent` with the digest the search recorded
// of it (0: the search could not look through it): empty when nothing below it changed,
// otherwise what changed. Thread: any.
std::string FolderChangeReason(int parent, const std::string& name, std::uint64_t recorded);

}  // namespace kelvane
