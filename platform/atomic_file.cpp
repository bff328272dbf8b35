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
// elsewhere and linked beside the program stays linked. A dangling link is replaced itself.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved(real);
    free(real);
    return resolved;
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hidden name beside the target. The file is made with O_EXCL, so a name that another save
// picked meanwhile, or that a killed process left behind, only costs another attempt.
std::string TempName(const std::string& folder, const std::string& name) {
    std::random_device entropy;
    std::string temp = folder == "/" ? "/" : folder + "/";
    temp.append(".");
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

}  // namespace

FileWriteCalls FileWriteCalls::Real() {
    FileWriteCalls calls;
    calls.write = [](int fd, const void* data, std::size_t size) {
        return ::write(fd, data, size);
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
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
    const std::string target = ResolveTarget(path);
    const std::string name = NameOf(target);
    if (name.empty()) {
        error = EISDIR;  // "folder/" names no file
        return false;
    }
    const std::string folder = FolderOf(target);

    std::optional<struct stat> old;
    if (struct stat st{}; stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return false;
        }
        old = st;
    }

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = TempName(folder, name);
        // 0666 lets the umask decide the bits of a new file, as for any file the user makes.
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }

    if (old && S_ISREG(old->st_mode)) {
        // Best effort: a file the user shared or protected keeps its owner and permissions.
        // Only root may give a file away; an ordinary user's file is theirs already.
        (void)!fchown(fd, old->st_uid, old->st_gid);
        (void)!fchmod(fd, old->st_mode & 07777);
    }

    bool ok = WriteAll(calls, fd, contents, error);
    if (ok && calls.fsync(fd) != 0 && errno != EINVAL) {
        // EINVAL: the file system has nothing to flush (no disk behind it).
        error = errno;
        ok = false;
    }
    // A failed close may be the first report of a failed write (NFS, quotas): it counts.
    // The descriptor is gone after close whatever it returns, so it is never closed twice.
    if (calls.close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && calls.rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself last across a crash; the new contents are complete either way.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace kelvane
