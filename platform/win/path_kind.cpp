#include "platform/path_kind.h"

#include "platform/win/wide_path.h"

namespace kelvane {

PathIs PathKind(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return PathIs::Missing;
    }
    // The attributes of the entry itself: a reparse point is not followed.
    const std::wstring wide = win::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathIs::Missing;
    }
    return win::RealFolder(attributes) ? PathIs::Directory : PathIs::File;
}

}  // namespace kelvane
