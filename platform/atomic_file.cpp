// One copy for both systems, above the system's own steps (save_steps.h).
#include "platform/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/files.h"
#include "platform/owned_fd.h"
#include "platform/save_steps.h"

namespace kelvane {

namespace {

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The errno a failed call left, EIO when it left none.
int LastError() {
    return errno != 0 ? errno : EIO;
}

// A hidden name beside the target. The file is made only where nothing is, so a name that
// another save picked meanwhile, or that a killed process left behind, only costs another
// attempt.
std::string TempName(const std::string& name) {
    std::random_device entropy;
    std::string temp = ".";
    // Cut a long name so that the temporary name stays within the 255 bytes a name may have.
    temp.append(name, 0, 200);
    temp.append(".tmp-");
    temp.append(std::to_string(save::ProcessNumber()));
    temp.append("-");
    temp.append(std::to_string(entropy()));
    return temp;
}

// Creates the temporary file; -1 with `error` set when it cannot be made.
int CreateTemp(int dir, const std::string& name, std::string& temp, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempName(name);
        const int fd = save::CreateNew(dir, temp, error);
        if (fd >= 0 || error != EEXIST) {
            return fd;
        }
    }
    error = EEXIST;
    return -1;
}

// EINVAL: the file system has nothing to flush (no disk behind it).
bool Flush(const FileWriteCalls& calls, int fd, int& error) {
    if (calls.fsync(fd) != 0 && errno != EINVAL) {
        error = LastError();
        return false;
    }
    return true;
}

// Puts the old bytes back after a failed write in place; the real calls, whatever the test
// broke, since this is the safety net.
void Restore(int fd, std::string_view old) {
    int ignored = 0;
    if (save::Truncate(fd) && WriteAll(fd, old, ignored)) {
        save::Sync(fd);
    }
}

// Truncates, writes and flushes the open file; on failure the old bytes go back.
bool RewriteOpenFile(int fd, std::string_view contents, const std::string& old, int& error,
                     const FileWriteCalls& calls) {
    bool ok = true;
    if (!save::Truncate(fd)) {
        error = LastError();
        ok = false;
    }
    ok = ok && WriteAll(fd, contents, error, calls.write) && Flush(calls, fd, error);
    if (!ok) {
        Restore(fd, old);
    }
    return ok;
}

// The folder takes no new file, but the file itself may be writable: write it where it is.
// One open both reads the old bytes and takes the new ones, so the file written is the file
// read, whatever happens to its name meanwhile.
bool WriteInPlace(int dir, const std::string& name, std::string_view contents, int& error,
                  const FileWriteCalls& calls) {
    const int fd = save::OpenInPlace(dir, name, error);
    if (fd < 0) {
        return false;
    }
    std::string old;
    if (!save::ReadAll(fd, old, error)) {
        ::close(fd);
        return false;
    }
    const bool ok = RewriteOpenFile(fd, contents, old, error, calls);
    if (calls.close(fd) != 0 && ok) {
        // The close may be the first report of a lost write: the old bytes go back.
        error = LastError();
        int ignored = 0;
        if (const OwnedFd again(save::OpenInPlace(dir, name, ignored)); again.Valid()) {
            Restore(again.Get(), old);
        }
        return false;
    }
    return ok;
}

// Writes the temporary file `temp` (open as `fd`) and renames it over `name`.
bool WriteAndRename(int dir, int fd, const std::string& temp, const std::string& name,
                    const save::Kept& kept, std::string_view contents, int& error,
                    const FileWriteCalls& calls) {
    if (kept.exists) {
        save::PassOn(fd, kept);
    }
    bool ok = WriteAll(fd, contents, error, calls.write) && Flush(calls, fd, error);
    // A failed close may be the first report of a failed write (NFS, quotas): it counts.
    // The descriptor is gone after close whatever it returns, so it is never closed twice.
    if (calls.close(fd) != 0 && ok) {
        error = LastError();
        ok = false;
    }
    if (ok && calls.rename(dir, temp.c_str(), name.c_str()) != 0) {
        error = LastError();
        ok = false;
    }
    if (!ok) {
        save::Remove(dir, temp);
        return false;
    }
    // Make the rename itself last across a crash; the new contents are complete either way.
    save::SyncFolder(dir);
    return true;
}

// The save within the folder `dir`, which holds `name`.
bool ReplaceIn(int dir, const std::string& name, std::string_view contents, int& error,
               const FileWriteCalls& calls) {
    save::Kept kept;
    if (!save::CheckTarget(dir, name, kept, error)) {
        return false;
    }
    std::string temp;
    const int fd = CreateTemp(dir, name, temp, error);
    if (fd < 0) {
        if (kept.exists && (error == EACCES || error == EPERM)) {
            return WriteInPlace(dir, name, contents, error, calls);
        }
        return false;
    }
    return WriteAndRename(dir, fd, temp, name, kept, contents, error, calls);
}

}  // namespace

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
    if (!save::ResolveTarget(path, target, error)) {
        return false;
    }
    const std::string name = NameOf(target);
    if (name.empty()) {
        error = EISDIR;  // "folder/" names no file
        return false;
    }
    // Everything from here on happens in this one folder, whatever its path comes to name.
    const OwnedFd dir(save::OpenFolder(FolderOf(target), error));
    if (!dir.Valid()) {
        return false;
    }
    return ReplaceIn(dir.Get(), name, contents, error, calls);
}

}  // namespace kelvane
