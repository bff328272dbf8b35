// Where the trash would take an item, found without making, reserving or moving anything: the
// deletion preview shows it beside each target before the user starts the run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/owned_fd.h"
#include "platform/trash_environment.h"

namespace kelvane {

enum class TrashPlace {
    Home,    // the home trash
    Volume,  // the trash of the item's volume
    None,    // no trash takes the item (see `reason`)
};

struct TrashDestination {
    TrashPlace place = TrashPlace::None;
    std::string folder;  // the trash folder (Home, Volume)
    std::string reason;  // one Japanese sentence (None)
};

// Answers for many items in a row, keeping the last folder opened and the answer for each
// device, so a plan of many items in few folders costs few system calls. The answer is the
// one FreedesktopTrash would give at this moment for the checks that do not depend on the
// run (a volatile file system, a mount point, which trash, a volume trash that is not a
// folder of the user's); the run checks everything again for each item.
// Thread: one object is used by one thread at a time.
class TrashDestinations {
  public:
    explicit TrashDestinations(TrashEnvironment environment);

    // `item`: an absolute path without a trailing '/'. Folders on the way are opened without
    // following links. `fileBytes`, when given, gets the item's size when it is a regular
    // file, else 0.
    TrashDestination For(const std::string& item, std::uint64_t* fileBytes = nullptr);

    // The size of the regular file at `path`, reached in the same way; 0 for anything else
    // (a folder, a link, a missing entry).
    std::uint64_t FileBytes(const std::string& path);

  private:
    // Opens the folder `folder` unless it is the one open already. False when it cannot be.
    bool OpenFolder(const std::string& folder);
    TrashDestination ForDevice(std::uint64_t device, const std::string& name);

    TrashEnvironment environment_;
    std::string folderPath_;  // the folder open in folder_
    OwnedFd folder_;
    std::uint64_t folderDevice_ = 0;
    bool folderVolatile_ = false;
    std::map<std::uint64_t, TrashDestination> byDevice_;
};

}  // namespace kelvane
