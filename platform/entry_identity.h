// What the search saw of an entry, so that a later step (the deletion run's re-check) can
// tell whether the entry on disk is still the one the user saw listed.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// The kind of an entry as the file system reports it (lstat: a link is never followed).
enum class EntryType : std::uint8_t { File = 0, Directory = 1, Link = 2, Other = 3 };

// The identity of one listed entry. `digest` is meaningful for a folder only: the
// FolderDigest of everything below it, as the search saw it.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t digest = 0;
    EntryType type = EntryType::File;
    bool zeroSize = false;  // a regular file of size 0

    bool operator==(const EntryIdentity&) const = default;
};

// The key of this process's folder digests. A digest kept beyond the process (the journal of
// a deletion, a private file of the user) keeps its key beside it, so that a later process
// can walk the folder again under the same key.
std::uint64_t FolderDigestKey();

// The digest of a folder's contents, built one entry at a time in any order (the sum of
// per-entry hashes), so the search computes it during its single walk and a later walk of
// the same folder, in whatever order the file system then returns the entries, gives the
// same value exactly when nothing below changed.
//
// What an entry contributes: its name, kind and inode; for a regular file also its size and
// modification time (nanoseconds); for a subfolder that the walk enters, that subfolder's
// own digest. The walk enters exactly the subfolders that are real directories, whose name
// does not begin with '.', and that lie on the same device as the folder; every other entry
// (hidden entries included) contributes only itself. The entry count is part of the value.
//
// The hash is keyed with a value chosen at random once per process, so digests compare
// only within one process (they are never stored) and cannot be forged by choosing names.
// Thread: any; one FolderDigest is used by one thread at a time.
class FolderDigest {
  public:
    FolderDigest() = default;
    // A digest under another process's key (FolderDigestKey there), to compare with a digest
    // that process kept.
    explicit FolderDigest(std::uint64_t key) : key_(key) {}

    void AddEntry(std::string_view name, EntryType type, std::uint64_t inode,
                  std::uint64_t size = 0, std::int64_t mtimeNanoseconds = 0,
                  std::uint64_t childDigest = 0);
    std::uint64_t Value() const;

  private:
    std::uint64_t key_ = FolderDigestKey();
    std::uint64_t sum_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace kelvane
