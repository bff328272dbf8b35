// Windows: the entry's own attributes (a reparse point is described itself, not followed).
#include "platform/file_info.h"

#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

// Division rounds toward zero, so a time before 1970 leaves a negative rest, which an unsigned
// field cannot hold. For -1500000000 the parts are -1 and -500000000, corrected to -2 seconds and
// 500000000 nanoseconds.
FileTime TimeOf(const FILETIME& time) {
    const std::int64_t nanoseconds = win::UnixNanoseconds(time);
    std::int64_t seconds = nanoseconds / 1000000000;
    std::int64_t rest = nanoseconds % 1000000000;
    if (rest < 0) {
        rest += 1000000000;
        --seconds;
    }
    return {seconds, static_cast<std::uint32_t>(rest)};
}

}  // namespace

bool ReadFileInfo(const std::string& path, FileInfo& info, int& error) {
    DWORD code = 0;
    const win::Handle entry = win::OpenEntry(path, code);
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!entry.Valid() ||
        !GetFileInformationByHandleEx(entry.Get(), FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(entry.Get(), FileStandardInfo, &standard, sizeof standard)) {
        // A failed open reports through code; GetLastError counts only when the handle was valid
        // and a query failed.
        error = win::ErrnoFrom(entry.Valid() ? GetLastError() : code);
        return false;
    }
    const DWORD attributes = basic.FileAttributes;
    // Filled apart and copied to info at the end, so a failure leaves the caller's value
    // untouched.
    FileInfo result;
    result.isDirectory = win::RealFolder(attributes);
    result.size = standard.EndOfFile.QuadPart;
    result.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    result.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    result.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
    result.compressed = (attributes & FILE_ATTRIBUTE_COMPRESSED) != 0;
    result.archive = (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
    // FILETIME holds the 64-bit time as two halves, low first; the cast keeps the lower 32 bits.
    FILETIME created{static_cast<DWORD>(basic.CreationTime.QuadPart),
                     static_cast<DWORD>(basic.CreationTime.QuadPart >> 32)};
    FILETIME written{static_cast<DWORD>(basic.LastWriteTime.QuadPart),
                     static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32)};
    // Zero means that no creation time is known. birthTime is filled regardless, so it counts only
    // when this flag is true.
    result.hasBirthTime = basic.CreationTime.QuadPart != 0;
    result.birthTime = TimeOf(created);
    result.modifiedTime = TimeOf(written);
    info = result;
    return true;
}

}  // namespace kelvane
