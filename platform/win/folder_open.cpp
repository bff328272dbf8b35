/*
 * Opens a folder by walking a relative path one name at a time from a folder already held, each
 * name opened relative to the handle before it. Reparse points and changes of volume end the walk
 * with an error. The descriptor functions wrap this walk and report failures as errno values.
 */
#include "platform/folder_open.h"

#include <cerrno>

#include "platform/win/wide_path.h"

namespace kelvane {

namespace win {

Handle Duplicate(HANDLE handle, int& error) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        error = ErrnoFrom(GetLastError());
        return Handle();
    }
    return Handle(copy);
}

Handle OpenFolderBelow(HANDLE folder, std::string_view relative, int& error) {
    FileIdentity top;
    DWORD code = 0;
    if (!IdentityOf(folder, top, code)) {
        error = ErrnoFrom(code);
        return Handle();
    }
    // Starting on a copy leaves the caller's handle out of the result; an empty path returns this
    // copy.
    Handle current = Duplicate(folder, error);
    while (current.Valid() && !relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        // "a//b" fails on its empty second name, "a/" on the slash with nothing after it. Windows
        // takes a backslash as a separator, so such a name could span several levels.
        if (name.empty() || name == "." || name == ".." ||
            name.find('\\') != std::string_view::npos ||
            (slash != std::string_view::npos && relative.empty())) {
            error = EINVAL;
            return Handle();
        }
        Handle next = OpenRelative(current.Get(), WidenText(name), true, code);
        FileIdentity identity;
        if (!next.Valid() || !IdentityOf(next.Get(), identity, code)) {
            error = ErrnoFrom(code);
            return Handle();
        }
        // Judged on the opened handle, the same one the next step starts from, not by a second
        // lookup of the name.
        if ((identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            error = ELOOP;
            return Handle();
        }
        if (identity.volume != top.volume) {
            error = EXDEV;
            return Handle();
        }
        current = std::move(next);
    }
    return current;
}

}  // namespace win

FolderOpenResult OpenFolderBeneath(int dirFd, std::string_view relative) {
    int error = 0;
    win::Handle folder = win::OpenFolderBelow(win::HandleOf(dirFd), relative, error);
    if (!folder.Valid()) {
        return {-1, error};
    }
    const int fd = win::DescriptorOf(std::move(folder));
    return fd < 0 ? FolderOpenResult{-1, EMFILE} : FolderOpenResult{fd, 0};
}

FolderOpenResult OpenSubfolderBeneath(int dirFd, std::string_view name) {
    // An empty name would open the folder itself, and "a/b" would walk two levels.
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return {-1, EINVAL};
    }
    return OpenFolderBeneath(dirFd, name);
}

}  // namespace kelvane
