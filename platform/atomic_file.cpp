#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

#include "platform/files.h"

namespace kelvane {

namespace {

// The file the save really replaces: a symbolic link is followed, so a settings file kept
// elsewhere and linked beside the program stays linked. A link that leads nowhere (or round
// in a circle) is refused: the file the user meant is not there to be replaced.
bool ResolveTarget(const std::string& path, std::string& target, int& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        error = errno == ENOENT || errno == ELOOP ? kNotRegularFile : errno;
        return false;
    }
    target = real;
    free(real);
    return true;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target. The file is made with O_EXCL, so a name that another save
// picked meanwhile, or that a killed process left behind, only costs another attempt.
std::string TempName(const std::string& name) {
    std::random_device entropy;
    std::string temp = ".";
    // Cut a long name so that the temporary name stays within the 255 bytes a name may have.
    temp.append(name, 0, 200);
    temp.append(".tmp-");
    temp.append(std::to_string(getpid()));
    temp.append("-");
    temp.append(std::to_string(entropy()));
    return temp;
}

bool WriteAll(const FileWriteCalls& calls, int fd, std::string_view contents, int& error) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = calls.write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        if (wrote == 0) {
            error = ENOSPC;  // no progress and no error: treat it as a full disk
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// EINVAL: the file system has nothing to flush (no disk behind it).
bool Flush(const FileWriteCalls& calls, int fd, int& error) {
    if (calls.fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
        return false;
    }
    return true;
}

// The entry `name` of the folder: nothing there (ENOENT), or a regular file. Anything else is
// an error.
bool CheckTarget(int dir, const std::string& name, std::optional<struct stat>& old, int& error) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = errno;
        return false;
    }
    if ((error = RegularFileError(st.st_mode)) != 0) {
        return false;
    }
    old = st;
    return true;
}

// Creates the temporary file; -1 with `error` set when it cannot be made.
int CreateTemp(int dir, const std::string& name, std::string& temp, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(name);
        // 0666 lets the umask decide the bits of a new file, as for any file the user makes.
        const int fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            error = fd >= 0 ? 0 : errno;
            return fd;
        }
    }
    error = EEXIST;
    return -1;
}

bool ReadAll(int fd, std::string& bytes, int& error) {
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// Puts the old bytes back after a failed write in place; the real calls, whatever the test
// broke, since this is the safety net.
void Restore(int fd, std::string_view old) {
    if (ftruncate(fd, 0) != 0) {
        return;
    }
    for (std::size_t done = 0; done < old.size();) {
        const ssize_t wrote =
            pwrite(fd, old.data() + done, old.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::fsync(fd);
}

// Truncates, writes and flushes the open file; on failure the old bytes go back.
bool RewriteOpenFile(int fd, std::string_view contents, const std::string& old, int& error,
                     const FileWriteCalls& calls) {
    bool ok = true;
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) {
        error = errno;
        ok = false;
    }
    ok = ok && WriteAll(calls, fd, contents, error) && Flush(calls, fd, error);
    if (!ok) {
        Restore(fd, old);
    }
    return ok;
}

// The folder takes no new file, but the file itself may be writable: write it where it is.
bool WriteInPlace(int dir, const std::string& name, std::string_view contents, int& error,
                  const FileWriteCalls& calls) {
    const int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? kNotRegularFile : errno;
        return false;
    }
    struct stat st {};
    std::string old;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if ((error = RegularFileError(st.st_mode)) == 0) {
        ReadAll(fd, old, error);
    }
    if (error != 0) {
        ::close(fd);
        return false;
    }
    const bool ok = RewriteOpenFile(fd, contents, old, error, calls);
    if (calls.close(fd) != 0 && ok) {
        // The close may be the first report of a lost write: the old bytes go back.
        error = errno;
        if (const int again = openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            again >= 0) {
            Restore(again, old);
            ::close(again);
        }
        return false;
    }
    return ok;
}

// Writes the temporary file `temp` (open as `fd`) and renames it over `name`.
bool WriteAndRename(int dir, int fd, const std::string& temp, const std::string& name,
                    const std::optional<struct stat>& old, std::string_view contents, int& error,
                    const FileWriteCalls& calls) {
    if (old) {
        // Best effort: a file the user shared or protected keeps its owner and permissions.
        // Only root may give a file away; an ordinary user's file is theirs already.
        (void)!fchown(fd, old->st_uid, old->st_gid);
        (void)!fchmod(fd, old->st_mode & 07777);
    }
    bool ok = WriteAll(calls, fd, contents, error) && Flush(calls, fd, error);
    // A failed close may be the first report of a failed write (NFS, quotas): it counts.
    // The descriptor is gone after close whatever it returns, so it is never closed twice.
    if (calls.close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && calls.rename(dir, temp.c_str(), name.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlinkat(dir, temp.c_str(), 0);
        return false;
    }
    // Make the rename itself last across a crash; the new contents are complete either way.
    if (const int sync = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
    return true;
}

// The save within the folder `dir`, which holds `name`.
bool ReplaceIn(int dir, const std::string& name, std::string_view contents, int& error,
               const FileWriteCalls& calls) {
    std::optional<struct stat> old;
    if (!CheckTarget(dir, name, old, error)) {
        return false;
    }
    std::string temp;
    const int fd = CreateTemp(dir, name, temp, error);
    if (fd < 0) {
        if (old && (error == EACCES || error == EPERM)) {
            return WriteInPlace(dir, name, contents, error, calls);
        }
        return false;
    }
    return WriteAndRename(dir, fd, temp, name, old, contents, error, calls);
}

}  // namespace

FileWriteCalls FileWriteCalls::Real() {
    FileWriteCalls calls;
    calls.write = [](int fd, const void* data, std::size_t size) {
        return ::write(fd, data, size);
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.rename = [](int dir, const char* from, const char* to) {
        return ::renameat(dir, from, dir, to);
    };
    return calls;
}

bool ReplaceFile(const std::string& path, std::string_view contents, int& error) {
    return ReplaceFile(path, contents, error, FileWriteCalls::Real());
}

bool ReplaceFile(const std::string& path, std::string_view contents, int& error,
                 const FileWriteCalls& calls) {
    error = 0;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    std::string target;
    if (!ResolveTarget(path, target, error)) {
        return false;
    }
    const std::string name = NameOf(target);
    if (name.empty()) {
        error = EISDIR;  // "folder/" names no file
        return false;
    }
    // Everything from here on happens in this one folder, whatever its path comes to name.
    const int dir = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = errno;
        return false;
    }
    const bool ok = ReplaceIn(dir, name, contents, error, calls);
    ::close(dir);
    return ok;
}

}  // namespace kelvane
