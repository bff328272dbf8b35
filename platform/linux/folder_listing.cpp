#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace kelvane {

namespace {

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the entry leads to a folder; links are followed. An entry that cannot be examined
// (a broken link) is not a folder.
bool LeadsToFolder(int dirFd, const dirent* entry) {
    if (entry->d_type == DT_DIR) {
        return true;
    }
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool ListFolder(const std::string& path, FolderListing& listing, int& error) {
    listing = FolderListing{};
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        error = errno;
        return false;
    }
    const int fd = dirfd(dir);
    error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (IsDotOrDotDot(entry->d_name)) {
            continue;
        }
        (LeadsToFolder(fd, entry) ? listing.folders : listing.files).emplace_back(entry->d_name);
    }
    closedir(dir);
    return error == 0;
}

}  // namespace kelvane
