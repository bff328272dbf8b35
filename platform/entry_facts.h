// The few facts of folders and entries that the checks before a move need, each system reading
// them its own way; the checks themselves (entry_recheck.h, path_kind.h) are written once above.
#pragma once

#include <cstdint>
#include <string>

#include "platform/entry_identity.h"
#include "platform/owned_fd.h"

namespace kelvane {

// A search root opened again by its path, and what it is. `fd` is -1 exactly when the open
// failed (`error`, an errno); `identified` says whether its device and inode could be read.
struct OpenedRoot {
    OwnedFd fd;
    int error = 0;
    bool identified = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    // Whether it is the folder the search recorded (`recordedDevice`, `recordedInode`).
    bool Is(std::uint64_t recordedDevice, std::uint64_t recordedInode) const {
        return identified && device == recordedDevice && inode == recordedInode;
    }
};

// Opens the folder at `path` as the search opened its root: a link (or reparse point) at the
// path itself is followed, as the search followed it. Thread: any.
OpenedRoot OpenRootFolder(const std::string& path);

// What stands at the entry `name` (one name) of the open folder `folder`, as itself: a symbolic
// link (or reparse point) is not followed. `size` is the entry's size in bytes.
struct EntryFacts {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    EntryType type = EntryType::File;
};

// 0 with `facts` filled, or the errno of the failure (ENOENT: nothing there). Thread: any.
int EntryFactsAt(int folder, const std::string& name, EntryFacts& facts);

}  // namespace kelvane
