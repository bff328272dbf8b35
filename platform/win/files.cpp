/*
 * Opens, writes and creates files and folders through Windows calls while giving callers runtime
 * descriptors and errno values, and finds the program's path and the current, home and application
 * data folders. OpenRegularFile, FolderWritable and MakeFolders first look at what is at the path
 * through Attributes, which asks MissingPathError when Windows only says that the path was not
 * found. Where a path is split here, only '/' counts as a separator. The functions that return a
 * folder or program path from the system give an empty string when there is none.
 */
#include "platform/files.h"

#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/directory.h"
#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

// The error of a path whose folder is missing: ENOTDIR when the nearest existing entry on
// its way is a file (the system says "path not found" for both).
int MissingPathError(std::string path) {
    // Cuts one name off the end per turn until something exists. For "C:/a/f.txt/x/y" it tries
    // "C:/a/f.txt/x", which is missing, then "C:/a/f.txt": a file gives ENOTDIR, a folder ENOENT.
    for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/')) {
        path.resize(slash);
        const DWORD attributes = GetFileAttributesW(win::SystemPath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
        }
    }
    return ENOENT;
}

// The attributes of what is at `path`, a symbolic link followed (as opening follows it).
bool Attributes(const std::string& path, DWORD& attributes, int& error) {
    const std::wstring wide = win::SystemPath(path);
    attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // Only this code is ambiguous and worth the walk up the path; the others translate
        // directly.
        error = code == ERROR_PATH_NOT_FOUND ? MissingPathError(path) : win::ErrnoFrom(code);
        return false;
    }
    return true;
}

}  // namespace

// A runtime descriptor of the file's handle.
int OpenRegularFile(const std::string& path, int& error) {
    DWORD attributes = 0;
    if (!Attributes(path, attributes, error)) {
        return -1;
    }
    // Tested before opening because CreateFileW, without the backup flag, refuses a folder with
    // "access denied", which would hide the real cause.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return -1;
    }
    const std::wstring wide = win::SystemPath(path);
    // Sharing all three rights lets other programs write, rename or delete the file while it is
    // open here.
    win::Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD code = GetLastError();
        // A link that leads nowhere: something is there, but not a file.
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? kNotRegularFile
                                                                             : win::ErrnoFrom(code);
        return -1;
    }
    // What was really opened: a device or pipe that took the name meanwhile is not read.
    win::FileIdentity identity;
    DWORD code = 0;
    if (GetFileType(file.Get()) != FILE_TYPE_DISK || !win::IdentityOf(file.Get(), identity, code)) {
        error = kNotRegularFile;
        return -1;
    }
    if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
        return -1;
    }
    // The handle is given over to the descriptor, which the caller must close.
    const int fd = win::DescriptorOf(std::move(file));
    if (fd < 0) {
        error = EMFILE;
    }
    return fd;
}

// Writes at most 1 GiB (1U << 30) per call, which also fits the int that _write returns. The
// result can be less than size, so the caller must go on with the rest; -1 means failure.
ssize_t WriteSome(int fd, const void* data, std::size_t size) {
    // The runtime's write takes an unsigned count: a larger write goes in several calls.
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30)));
}

FileReadCalls FileReadCalls::Real() {
    FileReadCalls calls;
    calls.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        return _read(fd, buffer, static_cast<unsigned>(size));
    };
    return calls;
}

// Asks for attributes without opening the entry, so folders count as well. Any failure gives
// false, not only a missing entry.
bool PathExists(const std::string& path) {
    const std::wstring wide = win::SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) != 0;
}

bool FolderWritable(const std::string& folder) {
    DWORD attributes = 0;
    int error = 0;
    if (!Attributes(folder, attributes, error) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // The rights on a folder are an access list: making a file is the only sure test.
    const std::string probe =
        JoinPath(folder, ".kelvane-write-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()));
    const std::wstring wide = win::SystemPath(probe);
    // CREATE_NEW fails rather than touch an existing file of that name, and the delete-on-close
    // flag removes the probe when the handle closes on return.
    win::Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.Valid();
}

// Makes missing parents first by calling itself. With only "C:/a" present, "C:/a/b/c" asks for
// "C:/a/b", which asks for "C:/a" and finds it; then b is made, then c. Folders already made stay
// when a later step fails.
bool MakeFolders(const std::string& folder, int& error) {
    error = 0;
    DWORD attributes = 0;
    if (Attributes(folder, attributes, error)) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = 0;
            return true;
        }
        error = ENOTDIR;
        return false;
    }
    if (folder.empty()) {
        error = ENOENT;
        return false;
    }
    std::string parent = folder;
    // Ending separators go first, so that the cut below removes a name: "C:/a/b/" has the parent
    // "C:/a".
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    const std::size_t slash = parent.rfind('/');
    // "C:/" and "//server/share/" are not made.
    if (slash != std::string::npos && slash > 0 && !(slash == 2 && parent[1] == ':')) {
        if (!MakeFolders(parent.substr(0, slash), error)) {
            return false;
        }
    }
    const std::wstring wide = win::SystemPath(folder);
    // Another process may have made the folder since the first look, so "already exists" is no
    // failure here.
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    // A file of the same name also gives "already exists", so what is there now must be looked at
    // again.
    if (!Attributes(folder, attributes, error) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
        return false;
    }
    error = 0;
    return true;
}

// Examples: "a.txt" gives ".", "/a" gives "/", "C:/a" gives "C:/" and "C:/a/b" gives "C:/a".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    if (slash == 2 && path[1] == ':') {
        return path.substr(0, 3);  // "C:/", not "C:" (the drive's current folder)
    }
    return path.substr(0, slash);
}

std::string ProgramPath() {
    std::vector<wchar_t> buffer(1024);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // When the path does not fit, the call cuts it and returns the full buffer size. Only a
        // smaller length proves that the path is whole; otherwise the buffer doubles, 1024 to 2048
        // and so on.
        if (length < buffer.size()) {
            return win::Narrow(std::wstring_view(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(size + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    // If the current folder changed to a longer one between the calls, the second returns the size
    // it needs instead of a length. A failed first call ends here too, as its one-character buffer
    // is too small.
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    return win::Narrow(std::wstring_view(buffer.data(), length));
}

std::string HomeFolder() {
    // An empty variable counts as unset. HOMEPATH has no drive letter, so the fallback needs both
    // parts: "C:" and "\Users\me" make "C:\Users\me".
    if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile) {
        return win::Narrow(profile);
    }
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* path = _wgetenv(L"HOMEPATH");
    if (drive != nullptr && path != nullptr && *drive && *path) {
        return win::Narrow(std::wstring(drive) + path);
    }
    return {};
}

std::string AppDataFolder() {
    const wchar_t* folder = _wgetenv(L"APPDATA");
    return folder != nullptr ? win::Narrow(folder) : std::string();
}

}  // namespace kelvane
