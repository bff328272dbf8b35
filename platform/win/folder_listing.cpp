/*
 * Lists one folder through a wildcard search and sorts the entry names into folders and files by
 * the directory attribute. Names are appended, so what the listing already held stays, and a
 * failure partway leaves the names read so far.
 */
#include "platform/folder_listing.h"

#include "platform/directory.h"
#include "platform/win/wide_path.h"

namespace kelvane {

bool ListFolder(const std::string& path, FolderListing& listing, int& error) {
    std::string pattern = path;
    EndWithSlash(pattern);
    pattern.push_back('*');
    const std::wstring wide = win::SystemPath(pattern);
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    do {
        const std::wstring_view name(data.cFileName);
        if (name == L"." || name == L"..") {
            continue;
        }
        // A junction or link to a folder is entered like a folder here.
        auto& list = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? listing.folders
                                                                             : listing.files;
        list.push_back(win::NarrowText(name));
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which may overwrite the thread's last error. FindNextFileW returns
    // zero both at the end and on a failure; only ERROR_NO_MORE_FILES means the listing is
    // complete.
    const DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) {
        error = win::ErrnoFrom(code);
        return false;
    }
    return true;
}

}  // namespace kelvane
