// What the file information dialog shows of one entry, read from the file system.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// A point in time as the file system reports it: seconds since the epoch and nanoseconds.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};

// The attributes of one entry. A symbolic link is described itself, never its target.
struct FileInfo {
    bool isDirectory = false;   // a real directory
    std::int64_t size = 0;      // bytes; meaningful for everything but a directory
    bool readOnly = false;      // the owner has no write permission
    bool hidden = false;        // the entry's own name begins with '.'
    bool system = false;        // neither a regular file nor a directory
    bool compressed = false;    // the file system's compression flag (FS_COMPR_FL) is set
    bool archive = false;       // there is no archive bit here: always false
    bool hasBirthTime = false;  // whether the file system reports a creation time
    FileTime birthTime;         // valid only when hasBirthTime
    FileTime modifiedTime;
};

// Reads the attributes of the entry at `path` (statx, not following a final symbolic link;
// FS_IOC_GETFLAGS for regular files and directories that can be opened for reading).
// Returns false with `error` set to the errno when the entry cannot be examined (it no longer
// exists, or a folder on its way cannot be searched); then `info` is left untouched.
// Thread: any.
bool ReadFileInfo(const std::string& path, FileInfo& info, int& error);

}  // namespace kelvane
