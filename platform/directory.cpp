#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane {

namespace {

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class RealDirectoryReader final : public DirectoryReader {
  public:
    explicit RealDirectoryReader(DIR* dir) : dir_(dir), fd_(dirfd(dir)) {}
    ~RealDirectoryReader() override { closedir(dir_); }
    RealDirectoryReader(const RealDirectoryReader&) = delete;
    RealDirectoryReader& operator=(const RealDirectoryReader&) = delete;

    bool Next(DirEntry& entry) override {
        // Linux file systems return "." and ".." anywhere in their hash order; the search has
        // always seen them first (its progress counts them among the root's entries and a
        // folder's last entry decides on a lone file), so they are given first and skipped
        // where the file system returns them.
        if (dotsGiven_ < 2) {
            entry.name = dotsGiven_ == 0 ? "." : "..";
            entry.isDirectory = true;
            entry.isEmptyFile = false;
            ++dotsGiven_;
            return true;
        }
        for (;;) {
            errno = 0;
            const dirent* d = readdir(dir_);
            if (d == nullptr) {
                error_ = errno;
                return false;
            }
            if (IsDotOrDotDot(d->d_name)) {
                continue;
            }
            entry.name.assign(d->d_name);
            Classify(d->d_type, d->d_name, entry);
            return true;
        }
    }

    int Error() const override { return error_; }

  private:
    void Classify(unsigned char type, const char* name, DirEntry& entry) const {
        entry.isDirectory = false;
        entry.isEmptyFile = false;
        if (type == DT_DIR) {
            entry.isDirectory = true;
            return;
        }
        if (type != DT_REG && type != DT_UNKNOWN) {
            return;  // links, FIFOs, sockets, devices: non-empty files
        }
        struct stat st {};
        if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return;  // kind or size unknown: counts as a non-empty file
        }
        if (S_ISDIR(st.st_mode)) {
            entry.isDirectory = true;
        } else if (S_ISREG(st.st_mode)) {
            entry.isEmptyFile = st.st_size == 0;
        }
    }

    DIR* dir_;
    int fd_;
    int dotsGiven_ = 0;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<DirectoryReader> RealDirectoryLister::Open(const std::string& path, bool followLink,
                                                           int& error) const {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLink) {
        flags |= O_NOFOLLOW;
    }
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        error = errno;
        close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<RealDirectoryReader>(dir);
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
