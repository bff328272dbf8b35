// Finding the trash folder that takes an item, and the checks that keep trash folders and
// mounts where they are. Used by FreedesktopTrash.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/open_path.h"
#include "platform/owned_fd.h"
#include "platform/trash.h"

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

// Climbs from `parentFd` by ".." to the top directory of its mount. Returns false with
// `error` set when a folder on the way cannot be opened.
bool ClimbToMountTop(int parentFd, const FileId& item, MountChain& chain, int& error);

// The name of the entry with inode `inode` in the folder `folderFd`, or empty when none is
// found. Reads the folder.
std::string NameOfInode(int folderFd, std::uint64_t inode);

// Every folder above `path` (the folder opened following links, as the user named it), up to
// "/", without `path` itself. Empty when `path` cannot be opened.
std::vector<FileId> FoldersAbove(const std::string& path);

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

// Opens (making what is missing) the home trash when it lies on `device`. Returns false with
// `reason` empty when the home trash is on another device, or with `reason` set when it
// cannot be used (no absolute home, cannot be made or opened).
bool OpenHomeTrash(const TrashEnvironment& env, std::uint64_t device, TrashFolder& trash,
                   FileId& trashId, std::string& reason);

// The folder that holds the home trash ($XDG_DATA_HOME when absolute, else $HOME/.local/share),
// or empty when $HOME is not an absolute path either.
std::string HomeDataFolder(const TrashEnvironment& env);

// The home trash folder's identity when it exists on `device`, for the refusal of items
// inside it; nothing is made.
bool HomeTrashId(const TrashEnvironment& env, FileId& id);

// Opens (making what is missing) the volume trash of the top directory `top` for `uid`.
// Returns false with `reason` set when neither .Trash/$uid nor .Trash-$uid can be used: a
// link, a folder of another user or one that others can write to is refused, and so are
// files/ and info/ that are not the user's own alone.
bool OpenVolumeTrash(int top, unsigned uid, TrashFolder& trash, std::string& reason);

// Opens the trash folder `path` that a move recorded (TrashRecord::trashFolder) for `uid`,
// reached and checked as the move reached and checked it, making nothing: a volume trash's top
// directory from "/" without following a link and still the top of its mount, .Trash-$uid (or
// .Trash/$uid in a sticky .Trash) never through a link; the trash folder, files/ and info/ the
// user's own and writable by no one else. Returns false with `reason` set otherwise.
bool OpenRecordedTrash(const std::string& path, unsigned uid, TrashFolder& trash,
                       std::string& reason);

// Whether `name`, an entry of a top directory, is a volume trash (.Trash or .Trash-*).
bool VolumeTrashName(const std::string& name);

}  // namespace kelvane
