// The digest of everything below a folder, walked again: what the deletion run compares with
// the digest the search recorded for a listed folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/directory.h"
#include "platform/entry_identity.h"

namespace kelvane {

// The FolderDigest of a folder, or an errno when a folder below could not be listed to its
// end (then `digest` is 0).
struct DigestResult {
    std::uint64_t digest = 0;
    int error = 0;
    // What the walk saw below the folder: every entry and the total size of the regular files
    // among them (with a visitor, everything below, hidden folders' contents included).
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    // With a visitor: a folder below could not be walked to its end (a hidden one that could
    // not be read, or one on another device), so not everything below was visited.
    bool unseen = false;
};

// Told of every entry below the folder a digest walk starts at, in the walk's order: the
// path of the entry's folder (the walk's `path`, then the names below it, ending in '/')
// and the entry.
using DigestVisit = std::function<void(std::string_view folder, const DirEntry& entry)>;

// Walks the folder `folder` (opened by `lister`; `path` is its path, which a lister that
// works by paths needs) and returns its FolderDigest exactly as the search computes it for
// a folder it lists: every entry contributes its name, kind and inode (regular files their
// size and modification time), hidden entries included; the walk enters the real
// subfolders whose name does not begin with '.', and a subfolder on another device
// contributes only itself. Iterative: one reader per level, of which the real lister keeps
// only a bounded number open. `stop` is asked before each entry (true ends the walk with
// ECANCELED). `visit`, when given, is told of each entry below, and then the walk also enters
// the hidden folders to tell of theirs (which changes nothing in the digest). `key`: the
// digests' key (FolderDigestKey of the process whose digest is compared). Thread: the
// caller's.
DigestResult DigestFolder(const DirectoryLister& lister, std::unique_ptr<DirectoryReader> folder,
                          std::string path, const std::function<bool()>& stop = {},
                          const DigestVisit& visit = {}, std::uint64_t key = FolderDigestKey());

// The same for the folder the descriptor `folderFd` refers to (the descriptor stays the
// caller's), and for the subfolder `name` of the folder `parentFd`, opened without following
// a link or entering another device.
DigestResult DigestFolderAt(int folderFd, std::uint64_t key = FolderDigestKey());
DigestResult DigestSubfolderAt(int parentFd, std::string_view name,
                               std::uint64_t key = FolderDigestKey());

}  // namespace kelvane
