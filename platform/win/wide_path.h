// Windows: the program keeps paths as UTF-8 bytes with '/' between names ("C:/Users/a/b");
// the system takes UTF-16 with '\'. Every call into the system converts here, so that names
// in any script reach it whole (the narrow calls would pass them through the ANSI code page).
#pragma once

#include <windows.h>
// The program's own ReplaceFile (platform/atomic_file.h) is not the system's macro.
#undef ReplaceFile

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/entry_identity.h"

// The C runtime has no ESTALE: the error of a folder that is no longer the one listed.
#ifndef ESTALE
#define ESTALE 116
#endif

namespace kelvane::win {

// UTF-8 to UTF-16, '/' turned into '\'. Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view path);

// The same for a path handed to a file call: an absolute drive path ("C:/...") or UNC path
// gets the "\\?\" prefix so that its length is not limited to MAX_PATH.
std::wstring SystemPath(std::string_view path);

// UTF-16 to UTF-8, '\' turned into '/'.
std::string Narrow(std::wstring_view text);

// Text without path separators changed (messages, environment values).
std::wstring WidenText(std::string_view text);
std::string NarrowText(std::wstring_view text);

// The system's own sentence for a Win32 error code, in UTF-8 without the trailing line end.
std::string SystemErrorText(DWORD code);

// The errno value that says the same as a Win32 error code (EIO for those without one).
int ErrnoFrom(DWORD code);

// An open handle that closes itself. Thread: one owner at a time.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : h_(other.Release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (Valid()) {
            CloseHandle(h_);
        }
        h_ = h;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Descriptors: where the shared interfaces pass an int descriptor, the Windows layer passes a
// C runtime descriptor that owns a system handle (close() closes the handle).
int DescriptorOf(Handle handle);  // -1 (the handle closed) when no descriptor is free
HANDLE HandleOf(int fd);          // the descriptor's handle (still the descriptor's)

// The identity of an open file: its volume's serial number and its file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    DWORD attributes = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNanoseconds = 0;  // since 1970
};
bool IdentityOf(HANDLE handle, FileIdentity& identity, DWORD& code);

// A FILETIME as nanoseconds since 1970-01-01.
std::int64_t UnixNanoseconds(const FILETIME& time);
std::int64_t UnixNanoseconds(LARGE_INTEGER time);

// Whether two paths are the same as the file system compares them: without regard to letter
// case.
bool SamePath(const std::string& a, const std::string& b);

// The kind of an entry from its attributes: a reparse point is a link, whatever it points at.
inline EntryType EntryTypeOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryType::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Directory : EntryType::File;
}

// Another handle to what `handle` refers to, or an invalid one with `error` set.
Handle Duplicate(HANDLE handle, int& error);

// Whether the attributes name a real folder (a reparse point never is one).
inline bool RealFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Opens what is at `path` without following a reparse point there (a junction or symbolic link
// is opened as itself) for reading its attributes, and for listing when it is a folder.
Handle OpenEntry(const std::string& path, DWORD& code);

}  // namespace kelvane::win

namespace kelvane::win {

// Opens `name` (one name, or names joined by '\') relative to the open folder `folder`, never
// following a reparse point at the last name; a folder when `folderOnly`. The handle may list
// a folder and read attributes. Sets `code` (a Win32 error) on failure.
Handle OpenRelative(HANDLE folder, std::wstring_view name, bool folderOnly, DWORD& code);

}  // namespace kelvane::win

namespace kelvane::win {

// The folder `relative` (names joined by '/', none empty, "." or "..") below the open folder
// `folder`, one name at a time, following no reparse point and leaving no volume (ELOOP,
// EXDEV, ENOTDIR, EINVAL as OpenFolderBeneath). An empty `relative` gives a copy of `folder`.
Handle OpenFolderBelow(HANDLE folder, std::string_view relative, int& error);

}  // namespace kelvane::win
