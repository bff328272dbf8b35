// Reading whole files and the few facts about paths that the settings need.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kelvane {

// The error of a path that names something other than a regular file (a FIFO, a socket, a
// device node, a symbolic link that leads to one of those or to nothing); a folder gives
// EISDIR instead. Not an errno value: FileErrorText names it.
inline constexpr int kNotRegularFile = -2;

// 0 for the mode of a regular file, EISDIR for a folder's, kNotRegularFile for any other.
int RegularFileError(mode_t mode);

// The reason for `error` (an errno value or kNotRegularFile), one line of English text.
std::string FileErrorText(int error);

enum class ReadOutcome {
    Complete,    // read to its end
    NotOpened,   // not read at all: missing (ENOENT), no access, not a regular file, ...
    FailedPart,  // opened, but a read failed part way; the chunks given so far stand
};

// The read call through which ReadFileChunks reads, so that a test can make a read fail part
// way as a failing disk would. Real() gives the real call.
struct FileReadCalls {
    std::function<ssize_t(int fd, void* buffer, std::size_t size)> read;

    static FileReadCalls Real();
};

// Reads the regular file at `path` from the start, handing its bytes to `chunk` piece by
// piece (a piece may end anywhere, even inside a line). `chunk` returns false to stop reading
// early, which counts as Complete. `error` gets the errno of a failure, else 0.
//
// Only a regular file is read (a symbolic link to one is followed). Nothing else is even
// opened when it can be told beforehand, and the file is opened with O_NONBLOCK and checked
// with fstat before the first read, so a FIFO, socket or device in its place never blocks the
// caller: it is NotOpened with kNotRegularFile (a folder with EISDIR). ENOENT means that
// nothing at all is at `path`; a dangling symbolic link is kNotRegularFile.
// Thread: any; touches nothing but the file.
ReadOutcome ReadFileChunks(const std::string& path,
                           const std::function<bool(std::string_view)>& chunk, int& error,
                           const FileReadCalls& calls = FileReadCalls::Real());

// The descriptor ReadFileChunks reads: the regular file at `path` opened for reading as that
// describes (each system opens it its own way), or -1 with `error` set.
int OpenRegularFile(const std::string& path, int& error);

// One call of the system's write: up to `size` bytes of `data` to the file `fd`; the count
// written, or -1 with errno set. Thread: any.
ssize_t WriteSome(int fd, const void* data, std::size_t size);

// The write call WriteAll writes through (WriteSome, or a test's that fails like a full disk).
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// Writes every byte of `bytes` to `fd` through `write`, calling it again after a short or an
// interrupted (EINTR) write. False with `error` set when a call fails: its errno (EIO when it
// set none), or ENOSPC when a call makes no progress and reports no error (a full disk, as far
// as the caller can tell). Thread: any.
bool WriteAll(int fd, std::string_view bytes, int& error, const WriteCall& write = WriteSome);

// Reads the whole file into `text`. Returns Complete, or NotOpened/FailedPart with `error`
// set (then `text` holds what was read before the failure).
ReadOutcome ReadWholeFile(const std::string& path, std::string& text, int& error);

// Whether something (of any kind, a dangling symbolic link included) is at `path`.
bool PathExists(const std::string& path);

// Whether new files can be made in the folder `folder` (it exists and the process may write
// it; a read-only mount counts as not writable, for root too).
bool FolderWritable(const std::string& folder);

// Makes `folder` and every missing parent, each with mode 0700. Returns true when the folder
// exists afterwards; otherwise false with `error` set (e.g. ENOTDIR when a parent is a file).
bool MakeFolders(const std::string& folder, int& error);

// The folder part of `path`: everything before its last '/', "/" for a name in the root, and
// "." for a name without any '/'.
std::string FolderOf(const std::string& path);

// The full path of the running program (/proc/self/exe), or empty when it cannot be read.
std::string ProgramPath();

// The process's current directory, or empty when it cannot be read (e.g. it was removed).
std::string CurrentDirectory();

// The user's home folder: $HOME, or the password database's entry when $HOME is unset or
// empty; empty when neither gives one. Windows: %USERPROFILE%.
std::string HomeFolder();

// The real path of the folder `path` names (every link resolved, no "." or ".."), when that
// path names the folder with `device` and `inode` (the one a search opened there); else
// `path` as it is. Windows: `path` as it is.
std::string RealFolderPath(const std::string& path, std::uint64_t device, std::uint64_t inode);

// Windows: the user's roaming application data folder, %APPDATA% ("C:/Users/u/AppData/
// Roaming"), empty when unset. Elsewhere always empty.
std::string AppDataFolder();

}  // namespace kelvane
