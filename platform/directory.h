// Listing the entries of one folder.
#pragma once

#include <memory>
#include <string>

namespace kelvane {

// What the search needs to know of an entry. A symbolic link is never a directory: it is a
// file, and so are sockets, FIFOs and devices; only a regular file of size 0 is empty.
struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isEmptyFile = false;  // a regular file of size 0
};

// One open folder. Thread: used by one thread at a time.
class DirectoryReader {
  public:
    virtual ~DirectoryReader() = default;
    // Fills `entry` with the next entry and returns true, or returns false at the end of the
    // folder or when reading failed (then Error() is non-zero).
    virtual bool Next(DirEntry& entry) = 0;
    // 0, or the errno of a read that failed part way.
    virtual int Error() const = 0;
};

// Opens folders. The real one lists the file system; tests use a scripted one.
// Thread: Open may be called from any thread.
class DirectoryLister {
  public:
    virtual ~DirectoryLister() = default;
    // Opens a folder for listing. On failure returns nullptr and sets `error` to the errno.
    // `followLink`: whether a symbolic link at `path` itself may be followed (true only for
    // the search root, which the user named; a subfolder is entered only as a real folder).
    // The entries come in the order the file system returns them, except that "." and ".."
    // always come first, as the program has always seen them.
    virtual std::unique_ptr<DirectoryReader> Open(const std::string& path, bool followLink,
                                                  int& error) const = 0;
    // Opens the subfolder `name` of the folder that `parent` (from this lister) is listing;
    // `path` is the subfolder's full path. A link is never followed. The same as
    // Open(path, false, error) unless the lister can do better: the real one opens the name
    // relative to the parent's open folder, which spares the kernel the walk of the whole
    // path and keeps the walk inside the tree even if a folder above is renamed meanwhile.
    virtual std::unique_ptr<DirectoryReader> OpenSubfolder(const DirectoryReader& /*parent*/,
                                                           const std::string& /*name*/,
                                                           const std::string& path,
                                                           int& error) const {
        return Open(path, false, error);
    }
};

// The lister of the real file system (getdents64; lstat, as fstatat relative to the open
// folder, for regular files and for entries whose kind the folder does not give).
class RealDirectoryLister final : public DirectoryLister {
  public:
    std::unique_ptr<DirectoryReader> Open(const std::string& path, bool followLink,
                                          int& error) const override;
    std::unique_ptr<DirectoryReader> OpenSubfolder(const DirectoryReader& parent,
                                                   const std::string& name, const std::string& path,
                                                   int& error) const override;
};

// "a/b" joined with "c" is "a/b/c"; "/" joined with "etc" is "/etc" (no doubled '/').
std::string JoinPath(const std::string& folder, const std::string& name);

// The text of an errno value, for messages.
std::string ErrorText(int error);

}  // namespace kelvane
