#include "platform/path_kind.h"

#include <sys/stat.h>

namespace kelvane {

int PathKind(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return PathMissing;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return PathMissing;
    }
    return S_ISDIR(st.st_mode) ? PathIsDirectory : PathIsFile;
}

}  // namespace kelvane
