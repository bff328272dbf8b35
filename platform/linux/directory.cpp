#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/folder_open.h"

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

// Large enough that a folder of a few hundred entries is read in one call. One buffer serves
// every reader of a walk (see WalkShare).
constexpr std::size_t kBufferSize = 32 * 1024;

class RealDirectoryReader;

// What the readers of one walk share: the listing buffer, and the readers that hold a
// descriptor besides the first one, oldest first.
struct WalkShare {
    std::unique_ptr<char[]> buffer;  // made at the first read
    RealDirectoryReader* bufferOwner = nullptr;
    std::vector<RealDirectoryReader*> holding;
};

// Reads a folder's records with getdents64 into the walk's one buffer. readdir would do the
// same reads, but fdopendir costs an fstat and two fcntl calls per folder, which a search of
// many small folders pays hundreds of thousands of times.
class RealDirectoryReader final : public DirectoryReader {
  public:
    // `fd` is the reader's; `parent` is null for the first reader of a walk.
    RealDirectoryReader(std::shared_ptr<WalkShare> share, int fd, RealDirectoryReader* parent,
                        std::string name, const FolderPlace& place, std::uint64_t inode)
        : share_(std::move(share)),
          parent_(parent),
          name_(std::move(name)),
          fd_(fd),
          device_(place.device),
          inode_(inode),
          place_(place) {
        if (parent_ != nullptr) {
            Hold();
        }
    }
    ~RealDirectoryReader() override {
        if (share_->bufferOwner == this) {
            share_->bufferOwner = nullptr;
        }
        LetGo();
    }
    RealDirectoryReader(const RealDirectoryReader&) = delete;
    RealDirectoryReader& operator=(const RealDirectoryReader&) = delete;

    std::uint64_t Device() const override { return device_; }
    std::uint64_t Inode() const override { return inode_; }
    std::int64_t ModifiedNanoseconds() const override { return place_.modifiedNanoseconds; }
    const FolderPlace& Place() const { return place_; }
    const std::shared_ptr<WalkShare>& Share() const { return share_; }
    // The descriptor of the first reader of a walk, which it never gives up.
    int RootFd() const { return parent_ == nullptr ? fd_ : -1; }

    bool Next(DirEntry& entry) override {
        // Linux file systems return "." and ".." anywhere in their hash order; the search takes
        // them first (its progress counts them among the root's entries and a folder's last
        // entry decides on a lone file), so they are given first and skipped where the file
        // system returns them.
        if (dotsGiven_ < 2) {
            entry = DirEntry{};
            entry.name = dotsGiven_ == 0 ? "." : "..";
            entry.isDirectory = true;
            entry.type = EntryType::Directory;
            entry.device = device_;
            ++dotsGiven_;
            return true;
        }
        for (;;) {
            if (at_ >= filled_ && !Fill()) {
                return false;
            }
            const char* record = Records() + at_;
            unsigned short reclen = 0;
            std::memcpy(&reclen, record + kReclenAt, sizeof reclen);
            at_ += reclen;
            const char* name = record + kNameAt;
            if (IsDotOrDotDot(name)) {
                continue;
            }
            std::uint64_t inode = 0;
            std::memcpy(&inode, record, sizeof inode);
            entry.name.assign(name);
            entry.inode = inode;
            if (!Classify(static_cast<unsigned char>(record[kTypeAt]), name, entry)) {
                return false;
            }
            return true;
        }
    }

    int Error() const override { return error_; }

    // The reader's descriptor, opened again if it was given up; -1 with Error() set when the
    // folder cannot be reached again as the same folder.
    int Fd() {
        if (fd_ < 0 && error_ == 0) {
            Reopen();
        }
        return fd_;
    }

    // Gives up the descriptor, reading the rest of the folder into memory first.
    void GiveUpDescriptor() {
        if (share_->bufferOwner == this) {
            Spill();
        }
        if (!inSpill_) {
            spill_.clear();
            at_ = 0;
        }
        while (!ended_) {
            char chunk[4096];
            const long n = syscall(SYS_getdents64, fd_, chunk, sizeof chunk);
            if (n <= 0) {
                error_ = n < 0 ? errno : 0;
                ended_ = true;
                break;
            }
            spill_.insert(spill_.end(), chunk, chunk + n);
            filled_ = spill_.size();
            inSpill_ = true;
        }
        close(fd_);
        fd_ = -1;
    }

  private:
    const char* Records() const { return inSpill_ ? spill_.data() : share_->buffer.get(); }

    // Reads the next records; false at the end of the folder or on a failed read.
    bool Fill() {
        if (inSpill_) {
            spill_ = {};
            inSpill_ = false;
            at_ = filled_ = 0;
        }
        if (ended_) {
            return false;
        }
        if (Fd() < 0) {
            ended_ = true;
            return false;
        }
        if (share_->bufferOwner != nullptr && share_->bufferOwner != this) {
            share_->bufferOwner->Spill();
        }
        share_->bufferOwner = this;
        if (!share_->buffer) {
            share_->buffer.reset(new char[kBufferSize]);
        }
        const long n = syscall(SYS_getdents64, fd_, share_->buffer.get(), kBufferSize);
        if (n <= 0) {
            error_ = n < 0 ? errno : 0;
            ended_ = true;
            if (share_.use_count() == 1) {
                // Read to its end and alone: a folder kept open only to open others from
                // does not keep a buffer too.
                share_->buffer.reset();
                share_->bufferOwner = nullptr;
            }
            return false;
        }
        filled_ = static_cast<std::size_t>(n);
        at_ = 0;
        return true;
    }

    // Moves the records not yet given out of the shared buffer into memory of its own.
    void Spill() {
        const char* from = share_->buffer.get();
        spill_.assign(from + at_, from + filled_);
        filled_ = spill_.size();
        at_ = 0;
        inSpill_ = true;
        share_->bufferOwner = nullptr;
    }

    // false when the folder could not be reached again to examine the entry.
    bool Classify(unsigned char type, const char* name, DirEntry& entry) {
        entry.isDirectory = false;
        entry.isEmptyFile = false;
        entry.device = device_;
        entry.size = 0;
        entry.mtimeNanoseconds = 0;
        switch (type) {
            case DT_DIR:
                entry.isDirectory = true;
                entry.type = EntryType::Directory;
                return true;
            case DT_LNK:
                entry.type = EntryType::Link;
                return true;
            case DT_REG:
            case DT_UNKNOWN:
                break;
            default:
                entry.type = EntryType::Other;  // FIFOs, sockets, devices: non-empty files
                return true;
        }
        entry.type = type == DT_REG ? EntryType::File : EntryType::Other;
        if (Fd() < 0) {
            return false;
        }
        struct stat st {};
        if (fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return true;  // kind or size unknown: counts as a non-empty file
        }
        entry.type = EntryTypeOf(st.st_mode);
        entry.device = st.st_dev;
        if (S_ISDIR(st.st_mode)) {
            entry.isDirectory = true;
        } else if (S_ISREG(st.st_mode)) {
            entry.isEmptyFile = st.st_size == 0;
            entry.size = static_cast<std::uint64_t>(st.st_size);
            entry.mtimeNanoseconds =
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        return true;
    }

    // Counts the reader among those holding a descriptor; the oldest gives its up when there
    // are too many.
    void Hold() {
        auto& holding = share_->holding;
        holding.push_back(this);
        if (holding.size() > static_cast<std::size_t>(RealDirectoryLister::MaxOpenFolders)) {
            RealDirectoryReader* oldest = holding.front();
            holding.erase(holding.begin());
            oldest->GiveUpDescriptor();
        }
    }

    void LetGo() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
            auto& holding = share_->holding;
            for (auto it = holding.begin(); it != holding.end(); ++it) {
                if (*it == this) {
                    holding.erase(it);
                    break;
                }
            }
        }
    }

    // Opens the folder again from the nearest ancestor that holds a descriptor, by the names
    // on the way; it must still be the folder first listed.
    void Reopen() {
        std::vector<const RealDirectoryReader*> chain;
        RealDirectoryReader* anchor = parent_;
        std::size_t length = name_.size();
        chain.push_back(this);
        while (anchor != nullptr && anchor->fd_ < 0) {
            chain.push_back(anchor);
            length += anchor->name_.size() + 1;
            anchor = anchor->parent_;
        }
        if (anchor == nullptr) {
            error_ = EBADF;
            return;
        }
        std::string relative;
        relative.reserve(length);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!relative.empty()) {
                relative.push_back('/');
            }
            relative.append((*it)->name_);
        }
        const FolderOpenResult opened = OpenFolderBeneath(anchor->fd_, relative);
        if (opened.fd < 0) {
            error_ = opened.error;
            return;
        }
        struct stat st {};
        if (fstat(opened.fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
            close(opened.fd);
            error_ = ESTALE;  // not the folder it was
            return;
        }
        fd_ = opened.fd;
        Hold();
    }

    std::shared_ptr<WalkShare> share_;
    RealDirectoryReader* parent_;
    std::string name_;
    int fd_;
    std::uint64_t device_;
    std::uint64_t inode_;
    FolderPlace place_;        // where the folder lies: what a subfolder opened from it must share
    std::vector<char> spill_;  // records read but not yet given, once the buffer went elsewhere
    bool inSpill_ = false;
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
    bool ended_ = false;
    int dotsGiven_ = 0;
    int error_ = 0;
};

std::unique_ptr<DirectoryReader> FirstReader(int fd, int& error) {
    struct stat st {};
    FolderPlace place;
    if (fstat(fd, &st) != 0 || !PlaceOf(fd, place)) {
        error = errno;
        close(fd);
        return nullptr;
    }
    error = 0;
    return std::make_unique<RealDirectoryReader>(std::make_shared<WalkShare>(), fd, nullptr,
                                                 std::string(), place, st.st_ino);
}

}  // namespace

EntryType EntryTypeOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return EntryType::Directory;
    }
    if (S_ISREG(mode)) {
        return EntryType::File;
    }
    return S_ISLNK(mode) ? EntryType::Link : EntryType::Other;
}

OpenedFolder RealDirectoryLister::Open(const std::string& path, LinkAtPath link) const {
    const int noFollow = link == LinkAtPath::Follow ? 0 : O_NOFOLLOW;
    const int fd = openat(AT_FDCWD, path.c_str(), noFollow | O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    OpenedFolder opened;
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    opened.reader = FirstReader(fd, opened.error);
    return opened;
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenHeld(int fd, int& error) const {
    const int own = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        error = errno;
        return nullptr;
    }
    return FirstReader(own, error);
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenSubfolder(const DirectoryReader& parent,
                                                                    const DirEntry& entry,
                                                                    const std::string& path,
                                                                    int& error) const {
    auto* real = dynamic_cast<RealDirectoryReader*>(const_cast<DirectoryReader*>(&parent));
    if (real == nullptr) {
        return OpenWithoutLink(path, error);
    }
    const int parentFd = real->Fd();
    if (parentFd < 0) {
        error = real->Error();
        return nullptr;
    }
    // A mount point, a bind mount or a btrfs subvolume is refused by the open (EXDEV, the
    // walk's OtherDeviceError): the folder opened lies where its parent does, and its inode is
    // the one its parent lists.
    FolderPlace place;
    const FolderOpenResult opened = OpenSubfolderWithin(parentFd, real->Place(), entry.name, place);
    if (opened.fd < 0) {
        error = opened.error;
        return nullptr;
    }
    error = 0;
    return std::make_unique<RealDirectoryReader>(real->Share(), opened.fd, real, entry.name, place,
                                                 entry.inode);
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenBelow(const DirectoryReader& root,
                                                                std::string_view relative,
                                                                const std::string& path,
                                                                std::uint64_t inode,
                                                                int& error) const {
    const auto* real = dynamic_cast<const RealDirectoryReader*>(&root);
    if (real == nullptr || real->RootFd() < 0) {
        return OpenWithoutLink(path, error);
    }
    const FolderOpenResult opened = OpenFolderBeneath(real->RootFd(), relative);
    if (opened.fd < 0) {
        error = opened.error;
        return nullptr;
    }
    struct stat st {};
    FolderPlace place;
    if (fstat(opened.fd, &st) != 0 || st.st_dev != real->Device() || st.st_ino != inode ||
        !PlaceOf(opened.fd, place)) {
        close(opened.fd);
        error = ESTALE;  // not the folder the walk listed there
        return nullptr;
    }
    error = 0;
    return std::make_unique<RealDirectoryReader>(std::make_shared<WalkShare>(), opened.fd, nullptr,
                                                 std::string(), place, st.st_ino);
}

int RealDirectoryLister::ConcurrentWalks() const {
    // Descriptors the rest of the program may need at once (the window, the trash, the files
    // it saves).
    constexpr rlim_t kReserve = 64;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    const rlim_t perWalk = MaxOpenFolders + 1;
    const rlim_t walks = limit.rlim_cur > kReserve ? (limit.rlim_cur - kReserve) / perWalk : 0;
    return static_cast<int>(std::clamp<rlim_t>(walks, 1, 1 << 20));
}

}  // namespace kelvane
