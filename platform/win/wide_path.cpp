/*
 * Converts paths, text, error codes, times and handles between the program's forms and those of
 * the system, and opens entries without following links. Paths go out through Widen or SystemPath
 * and come back through Narrow, all three built on the plain text conversions. Failures travel as
 * Win32 codes that ErrnoFrom turns into errno values. The functions share no state, but ownership
 * matters: an open returns a Handle that closes itself, and DescriptorOf passes that duty to a C
 * runtime descriptor.
 */
#include "platform/win/wide_path.h"

#include <fcntl.h>
#include <io.h>
#include <winternl.h>

#include <cerrno>

namespace kelvane::win {

namespace {

constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970, in 100 ns

void Replace(std::wstring& text, wchar_t from, wchar_t to) {
    for (wchar_t& c : text) {
        if (c == from) {
            c = to;
        }
    }
}

}  // namespace

std::wstring WidenText(std::string_view text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures and the second fills. Because the size is passed explicitly, no
    // terminator is counted in the length.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string NarrowText(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring Widen(std::string_view path) {
    std::wstring wide = WidenText(path);
    Replace(wide, L'/', L'\\');
    return wide;
}

std::wstring SystemPath(std::string_view path) {
    std::wstring wide = Widen(path);
    const bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
    // A path already starting with "\\?" is not taken for a UNC path, so it does not get a second
    // prefix.
    const bool unc = wide.size() >= 3 && wide[0] == L'\\' && wide[1] == L'\\' && wide[2] != L'?';
    if (drive) {
        return L"\\\\?\\" + wide;
    }
    if (unc) {
        // The two leading backslashes are replaced: "//server/share/a" becomes
        // "\\?\UNC\server\share\a".
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    // Relative paths stay without the prefix, which is valid only before a full path.
    return wide;
}

bool SamePath(const std::string& a, const std::string& b) {
    const std::wstring wa = WidenText(a);
    const std::wstring wb = WidenText(b);
    // An ordinal comparison does not depend on the user's locale. "C:/A" equals "c:/a", but
    // separators are not unified, so '/' and '\' differ.
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

std::string Narrow(std::wstring_view text) {
    // This must be tested before the shorter prefix, which also matches; otherwise
    // "\\?\UNC\server\share" would become "UNC/server/share" instead of "//server/share".
    if (text.starts_with(L"\\\\?\\UNC\\")) {
        return Narrow(L"\\\\" + std::wstring(text.substr(8)));
    }
    if (text.starts_with(L"\\\\?\\")) {
        text.remove_prefix(4);
    }
    std::string narrow = NarrowText(text);
    for (char& c : narrow) {
        if (c == '\\') {
            c = '/';
        }
    }
    return narrow;
}

std::string SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a new buffer's address through this argument, hence
    // the cast. IGNORE_INSERTS leaves placeholders such as %1 in place, as no arguments are given
    // for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : L"";
    // The text has been copied by now, and freeing null after a failed call does nothing.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "error " + std::to_string(code);
    }
    return NarrowText(text);
}

// Several codes share one errno value, so the result cannot be turned back: a file in use by
// another program and a refused access both give EACCES.
int ErrnoFrom(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_OPERATION_ABORTED:
        case ERROR_CANCELLED:
            return ECANCELED;
        default:
            return EIO;
    }
}

int DescriptorOf(Handle handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_RDONLY);
    // The handle is released only once the descriptor owns it. On failure the parameter's
    // destructor closes it.
    if (fd >= 0) {
        handle.Release();
    }
    return fd;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::int64_t UnixNanoseconds(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // Ticks are 100 ns each: 10,000,000 ticks past the difference give 1,000,000,000, one second
    // after 1970. Earlier times come out negative.
    return (ticks - kEpochDifference) * 100;
}

std::int64_t UnixNanoseconds(LARGE_INTEGER time) {
    return (time.QuadPart - kEpochDifference) * 100;
}

bool IdentityOf(HANDLE handle, FileIdentity& identity, DWORD& code) {
    BY_HANDLE_FILE_INFORMATION info{};
    // On failure `identity` is left untouched and only `code` is set; on success `code` is not
    // written.
    if (!GetFileInformationByHandle(handle, &info)) {
        code = GetLastError();
        return false;
    }
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.attributes = info.dwFileAttributes;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.mtimeNanoseconds = UnixNanoseconds(info.ftLastWriteTime);
    return true;
}

Handle OpenEntry(const std::string& path, DWORD& code) {
    const std::wstring wide = SystemPath(path);
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder, and sharing everything lets others
    // rename or delete the entry while it is held.
    Handle handle(
        CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.Valid()) {
        code = GetLastError();
    }
    return handle;
}

Handle OpenRelative(HANDLE folder, std::wstring_view name, bool folderOnly, DWORD& code) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.data());
    // Length counts bytes, not characters: "ab" gives 4. The name needs no terminator, but its
    // characters must stay alive until the call below returns.
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    // The name is looked up from the open folder itself, so renaming that folder's path does not
    // lead the lookup elsewhere.
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE opened = INVALID_HANDLE_VALUE;
    // Synchronous I/O requires the SYNCHRONIZE access requested below.
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                          FILE_OPEN_FOR_BACKUP_INTENT | (folderOnly ? FILE_DIRECTORY_FILE : 0);
    const NTSTATUS result =
        NtCreateFile(&opened, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes,
                     &status, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     FILE_OPEN, options, nullptr, 0);
    // Negative status values are failures. They are translated to Win32 codes so that ErrnoFrom
    // can take them.
    if (result < 0) {
        code = RtlNtStatusToDosError(result);
        return Handle();
    }
    return Handle(opened);
}

}  // namespace kelvane::win
