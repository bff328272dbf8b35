// The pieces of files.h and directory.h that make no system call of their own: one copy for
// both systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/directory.h"
#include "platform/files.h"

namespace kelvane {

int RegularFileError(mode_t mode) {
    if (S_ISREG(mode)) {
        return 0;
    }
    return S_ISDIR(mode) ? EISDIR : kNotRegularFile;
}

std::string FileErrorText(int error) {
    if (error == kNotRegularFile) {
        return "not a regular file";
    }
    return std::strerror(error);
}

ReadOutcome ReadWholeFile(const std::string& path, std::string& text, int& error) {
    text.clear();
    return ReadFileChunks(
        path,
        [&text](std::string_view piece) {
            text.append(piece);
            return true;
        },
        error);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

}  // namespace kelvane
