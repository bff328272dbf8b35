// Linux: the steps act through the folder's descriptor (openat, renameat, unlinkat), so the
// save stays in the folder it opened whatever the folder's path comes to name.
#include "platform/save_steps.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace kelvane {

namespace save {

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

int OpenFolder(const std::string& folder, int& error) {
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = errno;
    }
    return dir;
}

bool CheckTarget(int dir, const std::string& name, Kept& kept, int& error) {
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
    kept.exists = true;
    kept.mode = st.st_mode;
    kept.owner = st.st_uid;
    kept.group = st.st_gid;
    return true;
}

std::uint64_t ProcessNumber() {
    return static_cast<std::uint64_t>(getpid());
}

int CreateNew(int dir, const std::string& name, int& error) {
    // 0666 lets the umask decide the bits of a new file, as for any file the user makes.
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = fd >= 0 ? 0 : errno;
    return fd;
}

void PassOn(int fd, const Kept& kept) {
    // Best effort: a file the user shared or protected keeps its owner and permissions.
    // Only root may give a file away; an ordinary user's file is theirs already.
    (void)!fchown(fd, kept.owner, kept.group);
    (void)!fchmod(fd, kept.mode & 07777);
}

void Remove(int dir, const std::string& name) {
    unlinkat(dir, name.c_str(), 0);
}

void SyncFolder(int dir) {
    if (const int sync = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); sync >= 0) {
        ::fsync(sync);
        ::close(sync);
    }
}

int OpenInPlace(int dir, const std::string& name, int& error) {
    const int fd = openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? kNotRegularFile : errno;
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else {
        error = RegularFileError(st.st_mode);
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

bool Truncate(int fd) {
    return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

void Sync(int fd) {
    ::fsync(fd);
}

}  // namespace save

FileWriteCalls FileWriteCalls::Real() {
    FileWriteCalls calls;
    calls.write = WriteSome;
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.rename = [](int dir, const char* from, const char* to) {
        return ::renameat(dir, from, dir, to);
    };
    return calls;
}

}  // namespace kelvane
