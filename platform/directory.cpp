#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane {

namespace {

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The record getdents64 fills in: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), then
// the name with its NUL. Read by offset: glibc 2.36 declares no such type.
constexpr std::size_t kReclenAt = 16;
constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kNameAt = 19;

// Large enough that a folder of a few hundred entries is read in one call; a search keeps
// one per folder level it is inside, so a deep tree costs a few megabytes at most.
constexpr std::size_t kBufferSize = 32 * 1024;

// Reads the folder's records straight into a buffer of its own with getdents64. readdir
// would do the same reads, but fdopendir costs an fstat and two fcntl calls per folder,
// which a search of many small folders pays hundreds of thousands of times.
class RealDirectoryReader final : public DirectoryReader {
  public:
    explicit RealDirectoryReader(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}
    ~RealDirectoryReader() override { close(fd_); }
    RealDirectoryReader(const RealDirectoryReader&) = delete;
    RealDirectoryReader& operator=(const RealDirectoryReader&) = delete;

    int fd() const { return fd_; }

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
            if (at_ >= filled_ && !Fill()) {
                return false;
            }
            const char* record = buffer_.get() + at_;
            unsigned short reclen = 0;
            std::memcpy(&reclen, record + kReclenAt, sizeof reclen);
            at_ += reclen;
            const char* name = record + kNameAt;
            if (IsDotOrDotDot(name)) {
                continue;
            }
            entry.name.assign(name);
            Classify(static_cast<unsigned char>(record[kTypeAt]), name, entry);
            return true;
        }
    }

    int Error() const override { return error_; }

  private:
    // Reads the next records; false at the end of the folder or on a failed read.
    bool Fill() {
        if (ended_) {
            return false;
        }
        const long n = syscall(SYS_getdents64, fd_, buffer_.get(), kBufferSize);
        if (n <= 0) {
            error_ = n < 0 ? errno : 0;
            ended_ = true;
            return false;
        }
        filled_ = static_cast<std::size_t>(n);
        at_ = 0;
        return true;
    }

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

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
    bool ended_ = false;
    int dotsGiven_ = 0;
    int error_ = 0;
};

std::unique_ptr<DirectoryReader> OpenAt(int dirFd, const char* path, int flags, int& error) {
    const int fd = openat(dirFd, path, flags | O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return std::make_unique<RealDirectoryReader>(fd);
}

}  // namespace

std::unique_ptr<DirectoryReader> RealDirectoryLister::Open(const std::string& path, bool followLink,
                                                           int& error) const {
    return OpenAt(AT_FDCWD, path.c_str(), followLink ? 0 : O_NOFOLLOW, error);
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenSubfolder(const DirectoryReader& parent,
                                                                    const std::string& name,
                                                                    const std::string& path,
                                                                    int& error) const {
    if (const auto* real = dynamic_cast<const RealDirectoryReader*>(&parent)) {
        return OpenAt(real->fd(), name.c_str(), O_NOFOLLOW, error);
    }
    return Open(path, false, error);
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
