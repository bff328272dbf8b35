// Finding the trash folder that takes an entry, and the checks that keep trash folders, mounts
// and the folders above a search root where they are. FreedesktopTrash (trash.cpp) calls it to
// find where an entry goes and then moves the entry itself; nothing here moves an entry or
// knows of the Trash classes, so the calls go one way only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/open_path.h"
#include "platform/owned_fd.h"
#include "platform/trash_environment.h"

namespace kelvane {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Whether statfs's f_type names a file system that keeps no trash: one that lives in memory
// (tmpfs, ramfs) or shows the kernel's own objects (proc, sysfs, devpts, cgroup, ...).
bool VolatileFileSystem(long type);

// The folders above an item, up to the top of the item's mount.
struct MountChain {
    std::vector<FileId> folders;  // the item's parent first, the top directory last
    OwnedFd top;                  // the top directory (O_PATH)
    // The identity of the top directory's entry that leads to the item (the item itself when
    // its parent is the top directory), and its name when known.
    FileId belowTop;
    std::string belowTopName;
    bool parentIsTop = false;
};

// The chain of a folder reached by OpenFolderSteps, without climbing: the steps are its
// folders. Returns false when the top's descriptor cannot be kept.
bool ChainFromSteps(const std::vector<FolderStep>& steps, MountChain& chain);

// Climbs from `parentFd` by ".." to the top directory of its mount; `entryId` is the entry of
// `parentFd` the climb starts from. Returns false with `error` set when a folder on the way
// cannot be opened.
bool ClimbToMountTop(int parentFd, const FileId& entryId, MountChain& chain, int& error);

// The folders above a search root, up to "/", without the root itself: a run never moves
// them. Found once by whoever holds the root for a series of moves (FreedesktopTrash, for a
// batch) and handed to each FindTrash.
struct SearchRootBounds {
    std::string searchRoot;     // as the run names it; empty: no root, nothing refused
    std::vector<FileId> above;  // the root's parent first
};

// The bounds of `searchRoot`, its folder opened following links, as the user named it. No
// folder is refused when `searchRoot` is empty or cannot be opened.
SearchRootBounds BoundsOfSearchRoot(const std::string& searchRoot);

// The path of an open descriptor as the kernel names it (/proc/self/fd), or empty.
std::string DescriptorPath(int fd);

// An open trash folder.
struct TrashFolder {
    OwnedFd files;
    OwnedFd info;
    std::string path;  // the trash folder itself
    bool home = false;
    std::string top;  // a volume trash: its top directory, to which Path= is relative
};

// Everything that decides whether and where the entry `name` of the open folder `parentFd`,
// whose absolute path is `originalPath`, may go to the trash; the entry is reached from the
// descriptor only. Fills `trash` and `recordedPath` (its info file's Path=: absolute for the
// home trash, below the top directory for a volume trash), or returns false with `reason`,
// one Japanese sentence. The trash, opened and made when missing: the home trash for an entry
// on its device, else the volume trash of the entry's mount, .Trash/$uid or .Trash-$uid; a
// link, a folder of another user or one that others can write to is refused, and so are
// files/ and info/ that are not the user's own alone. Refused too: a name that is no entry's,
// a missing entry, a mount point, an entry on a volatile file system, one of `bounds.above`,
// a trash folder or anything inside one. `chain`: the folders above the entry when the caller
// reached its parent from "/" (ChainFromSteps), else null and the check climbs to find them.
bool FindTrash(const TrashEnvironment& env, int parentFd, const std::string& name,
               const std::string& originalPath, const SearchRootBounds& bounds,
               const MountChain* chain, TrashFolder& trash, std::string& recordedPath,
               std::string& reason);

// The folder that holds the home trash ($XDG_DATA_HOME when absolute, else $HOME/.local/share),
// or empty when $HOME is not an absolute path either.
std::string HomeDataFolder(const TrashEnvironment& env);

// Opens the trash folder `path` that a move recorded (TrashRecord::trashFolder) for `uid`,
// reached and checked as the move reached and checked it, making nothing: a volume trash's top
// directory from "/" without following a link and still the top of its mount, .Trash-$uid (or
// .Trash/$uid in a sticky .Trash) never through a link; the trash folder, files/ and info/ the
// user's own and writable by no one else. Returns false with `reason` set otherwise.
bool OpenRecordedTrash(const std::string& path, unsigned uid, TrashFolder& trash,
                       std::string& reason);

}  // namespace kelvane
