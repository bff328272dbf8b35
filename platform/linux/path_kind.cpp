/*
 * Classifies a path by lstat, so a symbolic link to a folder counts as File.
 */
#include "platform/path_kind.h"

#include <sys/stat.h>

namespace kelvane {

PathIs PathKind(const std::string& path) {
    // With a trailing slash lstat would follow the link.
    if (path.empty() || path.back() == '/') {
        return PathIs::Missing;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return PathIs::Missing;
    }
    return S_ISDIR(st.st_mode) ? PathIs::Directory : PathIs::File;
}

}  // namespace kelvane
