// Windows: the target's folder is held open as a runtime descriptor, and the calls that take
// paths get the held folder's own path (GetFinalPathNameByHandleW) with the name after it. The
// rename is ReplaceFileW, so the target's attributes and access list carry over to the new
// file, or MoveFileExW when there was no file yet.
#include "platform/save_steps.h"

#include <io.h>

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

// Sets errno from the Win32 code and gives -1, so that the rename call reports failure the way a
// POSIX call does.
int Fail(DWORD code) {
    errno = win::ErrnoFrom(code);
    return -1;
}

// The path of the entry `name` of the open folder `dir`, for the calls that take a path; empty
// (which names nothing) when the folder's path cannot be had.
std::wstring PathIn(int dir, const std::string& name) {
    // 32768 wide characters hold the longest path the system can return, with its terminator.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetFinalPathNameByHandleW(
        win::HandleOf(dir), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    // The call returns 0 on failure and the size it needs when the buffer is too small, so both
    // ends are tested.
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    std::wstring path(buffer.data(), length);
    // Only a drive's root comes back with a final backslash: "\\?\C:\" is kept as it is, while
    // "\\?\C:\Users" needs one before the name.
    if (path.back() != L'\\') {
        path.push_back(L'\\');
    }
    // The folder's path carries the "\\?\" prefix, under which the system takes the name
    // literally. The name is therefore widened without any change to its characters.
    path.append(win::WidenText(name));
    return path;
}

}  // namespace

namespace save {

bool ResolveTarget(const std::string& path, std::string& target, int& error) {
    const std::wstring wide = win::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Only a reparse point needs resolving. A plain file, a missing one and one whose attributes
    // cannot be read all keep the path they were given.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        target = path;
        return true;
    }
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the link is followed and the handle is that
    // of its end. FILE_FLAG_BACKUP_SEMANTICS lets this work when the end is a folder.
    win::Handle file(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        error = kNotRegularFile;
        return false;
    }
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetFinalPathNameByHandleW(
        file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= buffer.size()) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    // Narrow drops the prefix: "\\?\D:\notes\a.txt" becomes "D:/notes/a.txt".
    target = win::Narrow(std::wstring_view(buffer.data(), length));
    return true;
}

int OpenFolder(const std::string& folder, int& error) {
    const std::wstring wide = win::SystemPath(folder);
    win::Handle handle(CreateFileW(wide.c_str(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return -1;
    }
    win::FileIdentity identity;
    DWORD code = 0;
    if (!win::IdentityOf(handle.Get(), identity, code)) {
        error = win::ErrnoFrom(code);
        return -1;
    }
    // The open above succeeds on an ordinary file too, since FILE_LIST_DIRECTORY is the same
    // access bit as reading a file's data. The attributes have to tell them apart.
    if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
        return -1;
    }
    // The handle's ownership moves into the descriptor. On -1 it has already been closed, so
    // nothing is left to release here.
    const int fd = win::DescriptorOf(std::move(handle));
    if (fd < 0) {
        error = EMFILE;
    }
    return fd;
}

bool CheckTarget(int dir, const std::string& name, Kept& kept, int& error) {
    const std::wstring path = PathIn(dir, name);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // Only a missing name in an existing folder means a new file, and kept.exists is then left
        // as it was. ERROR_PATH_NOT_FOUND is reported as an error instead.
        if (code == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        error = win::ErrnoFrom(code);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        error = kNotRegularFile;
        return false;
    }
    kept.exists = true;
    return true;
}

std::uint64_t ProcessNumber() {
    return GetCurrentProcessId();
}

int CreateNew(int dir, const std::string& name, int& error) {
    const std::wstring path = PathIn(dir, name);
    // CREATE_NEW fails with EEXIST when the name is taken, so no existing file is ever
    // overwritten. Share mode 0 keeps others from opening the file, and also means the descriptor
    // must be closed before the file can be renamed.
    win::Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return -1;
    }
    const int fd = win::DescriptorOf(std::move(file));
    error = fd >= 0 ? 0 : EMFILE;
    // DescriptorOf has closed the handle by now, which the delete needs because the file was
    // opened unshared. Without the delete an empty file would stay behind.
    if (fd < 0) {
        DeleteFileW(path.c_str());
    }
    return fd;
}

void PassOn(int /*fd*/, const Kept& /*kept*/) {
    // ReplaceFileW carries the replaced file's attributes and access list over itself.
}

void Remove(int dir, const std::string& name) {
    DeleteFileW(PathIn(dir, name).c_str());
}

void SyncFolder(int /*dir*/) {
    // The rename was asked to be written through (MOVEFILE_WRITE_THROUGH) or is ReplaceFileW's.
}

int OpenInPlace(int dir, const std::string& name, int& error) {
    const std::wstring path = PathIn(dir, name);
    // OPEN_EXISTING leaves the contents alone until Truncate is called, so they can be read first.
    // Others may go on reading but cannot open the file for writing meanwhile.
    win::Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return -1;
    }
    const int fd = win::DescriptorOf(std::move(file));
    if (fd < 0) {
        error = EMFILE;
    }
    return fd;
}

// Reads from the descriptor's current position to the end and appends to `bytes`, which keeps what
// it held before. After a failure it still holds the part read so far.
bool ReadAll(int fd, std::string& bytes, int& error) {
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(win::HandleOf(fd), buffer, sizeof buffer, &got, nullptr)) {
            error = win::ErrnoFrom(GetLastError());
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, got);
    }
}

bool Truncate(int fd) {
    // Changing the size does not move the file position. After ReadAll has read 500 bytes, a write
    // of 20 without the seek would land at offset 500 and leave 500 zero bytes before it.
    return _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0;
}

void Sync(int fd) {
    _commit(fd);
}

}  // namespace save

FileWriteCalls FileWriteCalls::Real() {
    FileWriteCalls calls;
    calls.write = WriteSome;
    calls.fsync = [](int fd) { return _commit(fd); };
    calls.close = [](int fd) { return _close(fd); };
    calls.rename = [](int dir, const char* from, const char* to) {
        const std::wstring source = PathIn(dir, from);
        const std::wstring target = PathIn(dir, to);
        // ReplaceFileW needs an existing target and MoveFileExW is used without its replace flag,
        // so the choice depends on whether the target is there now.
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // No backup name is given, so the old file is not kept. The flag lets the replacement
            // go on even when attributes or the access list cannot be merged.
            if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                return 0;
            }
            return Fail(GetLastError());
        }
        // If a target appears after the check above, this fails with EEXIST rather than
        // overwriting it.
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        return Fail(GetLastError());
    };
    return calls;
}

}  // namespace kelvane
