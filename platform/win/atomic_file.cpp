// Windows: the new contents go to a hidden file beside the target, which ReplaceFileW puts in
// the target's place (the target's attributes and access list carry over), or MoveFileExW
// when there was no file yet. The rename call of FileWriteCalls gets -1 for the folder and
// both full paths.
#include "platform/atomic_file.h"

#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

int Fail(DWORD code) {
    errno = win::ErrnoFrom(code);
    return -1;
}

// The file the save really replaces: a symbolic link is followed to its file. A link that
// leads nowhere is refused.
bool ResolveTarget(const std::string& path, std::string& target, int& error) {
    const std::wstring wide = win::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        target = path;
        return true;
    }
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
    target = win::Narrow(std::wstring_view(buffer.data(), length));
    return true;
}

// Nothing at `path` (true, `exists` false), or a regular file (`exists` true).
bool CheckTarget(const std::string& path, bool& exists, int& error) {
    const std::wstring wide = win::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists) {
        const DWORD code = GetLastError();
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
    return true;
}

std::string TempPath(const std::string& folder, const std::string& name) {
    std::random_device entropy;
    std::string temp = ".";
    temp.append(name, 0, 200);
    temp.append(".tmp-");
    temp.append(std::to_string(GetCurrentProcessId()));
    temp.append("-");
    temp.append(std::to_string(entropy()));
    return JoinPath(folder, temp);
}

// Creates the temporary file as a runtime descriptor; -1 with `error` set when it cannot.
int CreateTemp(const std::string& folder, const std::string& name, std::string& temp, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TempPath(folder, name);
        const std::wstring wide = win::SystemPath(temp);
        win::Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Valid()) {
            const int fd = win::DescriptorOf(std::move(file));
            error = fd >= 0 ? 0 : EMFILE;
            if (fd < 0) {
                DeleteFileW(wide.c_str());
            }
            return fd;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = win::ErrnoFrom(code);
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

bool WriteAll(const FileWriteCalls& calls, int fd, std::string_view contents, int& error) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = calls.write(fd, contents.data() + done, contents.size() - done);
        if (wrote < 0) {
            error = errno != 0 ? errno : EIO;
            return false;
        }
        if (wrote == 0) {
            error = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool WriteAndReplace(int fd, const std::string& temp, const std::string& target,
                     std::string_view contents, int& error, const FileWriteCalls& calls) {
    bool ok = WriteAll(calls, fd, contents, error);
    if (ok && calls.fsync(fd) != 0) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (calls.close(fd) != 0 && ok) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (ok && calls.rename(-1, temp.c_str(), target.c_str()) != 0) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (!ok) {
        DeleteFileW(win::SystemPath(temp).c_str());
    }
    return ok;
}

// Reads what is left of `file` from where it stands.
bool ReadRest(HANDLE file, std::string& bytes, int& error) {
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            error = win::ErrnoFrom(GetLastError());
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, got);
    }
}

// Empties the file behind `fd` and goes back to its start.
bool Truncate(int fd) {
    return _chsize_s(fd, 0) == 0 && _lseeki64(fd, 0, SEEK_SET) == 0;
}

// The folder takes no new file, but the file itself may be writable: write it where it is,
// the old bytes kept to go back on any failure. One open both reads the old bytes and takes
// the new ones, so the file written is the file read, whatever happens to its path meanwhile.
bool WriteInPlace(const std::string& target, std::string_view contents, int& error,
                  const FileWriteCalls& calls) {
    const std::wstring wide = win::SystemPath(target);
    win::Handle file(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    std::string old;
    if (!ReadRest(file.Get(), old, error)) {
        return false;
    }
    const int fd = win::DescriptorOf(std::move(file));
    if (fd < 0) {
        error = EMFILE;
        return false;
    }
    if (!Truncate(fd)) {
        error = errno != 0 ? errno : EIO;
        _close(fd);
        return false;
    }
    bool ok = WriteAll(calls, fd, contents, error);
    if (ok && calls.fsync(fd) != 0) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (!ok) {
        // The safety net uses the real calls, whatever a test broke.
        int ignored = 0;
        if (Truncate(fd)) {
            WriteAll(FileWriteCalls::Real(), fd, old, ignored);
        }
        _commit(fd);
    }
    if (calls.close(fd) != 0 && ok) {
        error = errno != 0 ? errno : EIO;
        ok = false;
    }
    return ok;
}

}  // namespace

FileWriteCalls FileWriteCalls::Real() {
    FileWriteCalls calls;
    calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
        return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
    };
    calls.fsync = [](int fd) { return _commit(fd); };
    calls.close = [](int fd) { return _close(fd); };
    calls.rename = [](int /*dir*/, const char* from, const char* to) {
        const std::wstring source = win::SystemPath(from);
        const std::wstring target = win::SystemPath(to);
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                return 0;
            }
            return Fail(GetLastError());
        }
        if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return 0;
        }
        return Fail(GetLastError());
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
    if (target.back() == '/') {
        error = EISDIR;
        return false;
    }
    bool exists = false;
    if (!CheckTarget(target, exists, error)) {
        return false;
    }
    const std::string folder = FolderOf(target);
    const std::wstring wideFolder = win::SystemPath(folder);
    const DWORD folderAttributes = GetFileAttributesW(wideFolder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    std::string temp;
    const int fd = CreateTemp(folder, target.substr(target.rfind('/') + 1), temp, error);
    if (fd < 0) {
        if (exists && error == EACCES) {
            return WriteInPlace(target, contents, error, calls);
        }
        return false;
    }
    return WriteAndReplace(fd, temp, target, contents, error, calls);
}

}  // namespace kelvane
