// Replacing a file so that a failed or interrupted save never leaves it cut or empty.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace kelvane {

// The system calls through which ReplaceFile writes, so that a test can make one of them fail
// the way a full disk or an I/O error would. Real() gives the real calls.
struct FileWriteCalls {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    // Puts the file `from` in the place of `to` (replacing the file there, if any), both
    // names in the open folder `dir`.
    std::function<int(int dir, const char* from, const char* to)> rename;

    static FileWriteCalls Real();
};

// Replaces the contents of the regular file at `path` with `contents`: writes a new file in
// the same folder, flushes it to the disk, closes it and renames it over `path` only when
// every step succeeded. On any failure the new file is removed, the file at `path` is left
// exactly as it was, and false is returned with `error` set to the errno of the failing step.
//
// Only a regular file is replaced (or a missing one made). A folder in its place gives
// EISDIR; a FIFO, socket or device node, or a symbolic link that leads to one of those or to
// nothing, gives kNotRegularFile (platform/files.h) and is left alone. A symbolic link to a
// regular file stays: the file it points to is replaced. A file that already exists keeps its
// permission bits (and its owner, where the process may set it). The folder itself is never
// made: a missing folder is a failure (ENOENT).
//
// When the folder cannot be written (EACCES, EPERM for the new file) but the file itself can,
// the file is written in place instead: its old bytes are kept in memory, the file is
// truncated, written and flushed, and on any failure the old bytes are written back before
// false is returned. A crash in the middle of that may leave the file cut; there is no other
// way to save into such a folder.
// Thread: any; two writers of the same path at once leave one of the two contents whole.
bool ReplaceFile(const std::string& path, std::string_view contents, int& error);
bool ReplaceFile(const std::string& path, std::string_view contents, int& error,
                 const FileWriteCalls& calls);

}  // namespace kelvane
