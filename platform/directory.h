// Listing the entries of one folder.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/entry_identity.h"

namespace kelvane {

// What the search needs to know of an entry. A symbolic link is never a directory: it is a
// file, and so are sockets, FIFOs and devices; only a regular file of size 0 is empty.
// `type`, `inode`, `size` and `mtimeNanoseconds` are what the folder digest takes of the
// entry: the inode the folder lists, and for a regular file its size and modification time
// (0 for every other kind). `device` is the entry's own device where it was examined (a
// regular file or an entry of unknown kind), else the folder's.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isEmptyFile = false;  // a regular file of size 0
    EntryType type = EntryType::File;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNanoseconds = 0;
};

#ifndef _WIN32
// The kind of entry a stat mode gives (a symbolic link is a Link, never what it points to).
EntryType EntryTypeOf(mode_t mode);
#endif

// One open folder. Thread: used by one thread at a time.
class DirectoryReader {
  public:
    virtual ~DirectoryReader() = default;
    // Fills `entry` with the next entry and returns true, or returns false at the end of the
    // folder or when reading failed (then Error() is non-zero).
    virtual bool Next(DirEntry& entry) = 0;
    // 0, or the errno of a read that failed part way.
    virtual int Error() const = 0;
    // The device and inode of the folder (0 where the lister does not know them).
    virtual std::uint64_t Device() const { return 0; }
    virtual std::uint64_t Inode() const { return 0; }
    // The folder's own modification time when it was opened, in nanoseconds since 1970 (0
    // where the lister does not know it): what a folder row shows as its time.
    virtual std::int64_t ModifiedNanoseconds() const { return 0; }
};

// The errno OpenSubfolder gives for a subfolder on another device than its parent (a mount
// point): the walk neither enters nor lists it.
inline constexpr int OtherDeviceError = EXDEV;

// Whether opening a folder by its path follows a symbolic link at the path itself: only the
// search root, which the user named, may be one; a subfolder is entered only as a real folder.
enum class LinkAtPath { Follow, Refuse };

// A folder opened for listing, or why it could not be: `reader` is null exactly when `error`
// holds the errno of the failure.
struct OpenedFolder {
    std::unique_ptr<DirectoryReader> reader;
    int error = 0;

    explicit operator bool() const { return reader != nullptr; }
};

// Opens folders. The real one lists the file system; tests use a scripted one.
// Thread: Open may be called from any thread.
class DirectoryLister {
  public:
    virtual ~DirectoryLister() = default;
    // Opens a folder for listing. The entries come in the order the file system returns them,
    // except that "." and ".." always come first: the progress counts them among the root's
    // entries and the walk decides on a lone file at a folder's last entry, so neither may
    // depend on where a file system puts them.
    virtual OpenedFolder Open(const std::string& path, LinkAtPath link) const = 0;
    // Opens the subfolder `entry` (as `parent`, from this lister, gave it) of the folder that
    // `parent` is listing; `path` is the subfolder's full path. A link is never followed,
    // and a subfolder on another device fails with OtherDeviceError. The same as
    // Open(path, LinkAtPath::Refuse) unless the lister can do better: the real one opens the name
    // relative to the parent's open folder, so neither the length of the path nor a rename
    // of a folder above matters. `parent` must outlive the reader returned.
    virtual std::unique_ptr<DirectoryReader> OpenSubfolder(const DirectoryReader& /*parent*/,
                                                           const DirEntry& /*entry*/,
                                                           const std::string& path,
                                                           int& error) const {
        return OpenWithoutLink(path, error);
    }
    // Opens the folder `relative` (names joined by '/') below the search root `root` (a
    // reader this lister's Open gave), whose full path is `path`, for a reader of its own:
    // no link is followed and no other device entered on the way, and the folder must be the
    // one with inode `inode` (ESTALE otherwise). The same as Open(path, LinkAtPath::Refuse)
    // unless the lister can do better. Thread: any, concurrently, while `root` is not read from.
    virtual std::unique_ptr<DirectoryReader> OpenBelow(const DirectoryReader& /*root*/,
                                                       std::string_view /*relative*/,
                                                       const std::string& path,
                                                       std::uint64_t /*inode*/, int& error) const {
        return OpenWithoutLink(path, error);
    }

    // How many walks, each with its stack of open folders, may run at once in what the process
    // may hold open besides; 0: no limit.
    virtual int ConcurrentWalks() const { return 0; }

  protected:
    // Open(path, LinkAtPath::Refuse), its errno in `error` (0 on success).
    std::unique_ptr<DirectoryReader> OpenWithoutLink(const std::string& path, int& error) const {
        OpenedFolder opened = Open(path, LinkAtPath::Refuse);
        error = opened.error;
        return std::move(opened.reader);
    }
};

// The lister of the real file system (getdents64; lstat, as fstatat relative to the open
// folder, for regular files and for entries whose kind the folder does not give).
//
// The readers opened from one Open (the folder and every subfolder opened below it, a
// stack as a walk makes it) share one listing buffer, and at most MaxOpenFolders of them
// hold a descriptor besides the first: a reader that loses its descriptor first reads the
// rest of its folder into memory, and opens its folder again from the nearest ancestor that
// holds one (no link followed, no other device entered, and only if it is still the same
// folder) when it next needs it. So a walk's open descriptors and its stack of buffers do
// not grow with its depth. A subfolder's reader must be destroyed before its parent's.
class RealDirectoryLister final : public DirectoryLister {
  public:
    static constexpr int MaxOpenFolders = 48;

    OpenedFolder Open(const std::string& path, LinkAtPath link) const override;
    // Lists the folder `fd` refers to (the descriptor stays the caller's).
    std::unique_ptr<DirectoryReader> OpenHeld(int fd, int& error) const;
    std::unique_ptr<DirectoryReader> OpenSubfolder(const DirectoryReader& parent,
                                                   const DirEntry& entry, const std::string& path,
                                                   int& error) const override;
    // Opens relative to the root's own descriptor (openat2 beneath it), so `path` is not
    // used and its length does not matter up to the kernel's limit for `relative`.
    std::unique_ptr<DirectoryReader> OpenBelow(const DirectoryReader& root,
                                               std::string_view relative, const std::string& path,
                                               std::uint64_t inode, int& error) const override;
    // On Linux, from the process's limit of open descriptors (a walk holds up to
    // MaxOpenFolders + 1), leaving some for the rest of the program; at least 1.
    int ConcurrentWalks() const override;
};

// "a/b" joined with "c" is "a/b/c"; "/" joined with "etc" is "/etc" (no doubled '/').
std::string JoinPath(const std::string& folder, const std::string& name);

// Appends '/' to `path` unless it already ends in one (the root "/" does); an empty path
// becomes "/".
void EndWithSlash(std::string& path);

// The text of an errno value, for messages.
std::string ErrorText(int error);

}  // namespace kelvane
