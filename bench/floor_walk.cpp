// floor-walk: the least a search of a tree must ask of the kernel, as a yardstick.
//
//   floor-walk [-t THREADS] ROOT
//
// Lists every folder below ROOT with getdents64 into a large buffer and asks the size of
// every regular file with fstatat relative to its folder, as the search must (kind and size
// decide every row). Like the search it neither enters nor counts entries whose name begins
// with a dot, never follows a symbolic link, and never enters another file system: each
// folder it opens is asked its device and mount once (statx), as the search must, since a
// btrfs subvolume shows only there. It builds no paths, matches no rules and
// keeps nothing, so no walker that answers the search's question can ask the kernel for
// less; the benchmark compares the search against this.
//
// With -t (more than one thread) the threads share a stack of folders still to list: each
// opens its folder by name from its parent (held open until its last subfolder is opened),
// lists it and puts its subfolders on the stack. The yardstick of a parallel walk on a cold
// cache, where threads that wait on the disk at once pay off.
//
// Prints the counts it saw, so that a run can be checked against the tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The record getdents64 fills in: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), then
// the name with its NUL. Read by offset: glibc 2.36 declares no such type, and a flexible
// array member is not C++.
constexpr std::size_t kReclenAt = 16;
constexpr std::size_t kTypeAt = 18;
constexpr std::size_t kNameAt = 19;

constexpr std::size_t kBufferSize = 64 * 1024;

struct Counts {
    long long folders = 0;
    long long files = 0;
    long long emptyFiles = 0;
    long long others = 0;  // links, FIFOs, sockets, devices
    long long unreadable = 0;

    void Add(const Counts& other) {
        folders += other.folders;
        files += other.files;
        emptyFiles += other.emptyFiles;
        others += other.others;
        unreadable += other.unreadable;
    }
};

// Calls `visit(name, type)` for each entry of the folder `fd` whose name does not begin with
// a dot, reading with getdents64 into `buffer` (kBufferSize bytes); counts a failed read.
template <typename Visit>
void ForEachEntry(int fd, char* buffer, Counts& counts, Visit visit) {
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buffer, kBufferSize);
        if (n <= 0) {
            if (n < 0) {
                ++counts.unreadable;
            }
            return;
        }
        for (long at = 0; at < n;) {
            const char* record = buffer + at;
            unsigned short reclen = 0;
            std::memcpy(&reclen, record + kReclenAt, sizeof reclen);
            at += reclen;
            const char* name = record + kNameAt;
            if (name[0] != '.') {
                visit(name, static_cast<unsigned char>(record[kTypeAt]));
            }
        }
    }
}

// The device of the root: a folder on another one (a mount point, a btrfs subvolume) is not
// entered.
std::uint64_t rootDevice = 0;

// Whether the folder `fd` lies on the root's file system, asked as the search asks it.
bool OnRootDevice(int fd) {
    struct statx st {};
    if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_MNT_ID | STATX_MTIME, &st) != 0) {
        return false;
    }
    return makedev(st.stx_dev_major, st.stx_dev_minor) == rootDevice;
}

class FloorWalker {
  public:
    void Walk(int fd, std::size_t depth) {
        // One buffer per depth, kept for the next folder at that depth: a folder's buffer
        // must survive while its subfolders are walked.
        if (buffers_.size() <= depth) {
            buffers_.push_back(std::make_unique<char[]>(kBufferSize));
        }
        ForEachEntry(fd, buffers_[depth].get(), counts_,
                     [&](const char* name, unsigned char type) { Visit(fd, name, type, depth); });
    }

    const Counts& counts() const { return counts_; }

  private:
    void Visit(int fd, const char* name, unsigned char type, std::size_t depth) {
        struct stat st;
        if (type == DT_UNKNOWN) {
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ++counts_.others;
                return;
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            if (type == DT_REG) {
                CountFile(st);
                return;
            }
        }
        if (type == DT_DIR) {
            ++counts_.folders;
            const int sub =
                openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (sub < 0) {
                ++counts_.unreadable;
                return;
            }
            if (!OnRootDevice(sub)) {
                ++counts_.others;
                close(sub);
                return;
            }
            Walk(sub, depth + 1);
            close(sub);
        } else if (type == DT_REG) {
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                CountFile(st);
            } else {
                ++counts_.others;
            }
        } else {
            ++counts_.others;
        }
    }

    void CountFile(const struct stat& st) {
        ++counts_.files;
        if (st.st_size == 0) {
            ++counts_.emptyFiles;
        }
    }

    std::vector<std::unique_ptr<char[]>> buffers_;
    Counts counts_;
};

// A folder held open while subfolders listed in it wait to be opened from it.
struct OpenFolder {
    explicit OpenFolder(int descriptor) : fd(descriptor) {}
    ~OpenFolder() { close(fd); }
    int fd;
};

// The threads of -t: a shared stack of folders to list, each a name in an open parent.
class SharedWalk {
  public:
    explicit SharedWalk(int threads) : threads_(threads) {}

    Counts Run(int root) {
        stack_.push_back({std::make_shared<OpenFolder>(root), "."});
        std::vector<std::thread> pool;
        std::vector<Counts> counts(static_cast<std::size_t>(threads_));
        for (int i = 0; i < threads_; ++i) {
            pool.emplace_back([this, &counts, i] { Serve(counts[static_cast<std::size_t>(i)]); });
        }
        Counts all;
        for (int i = 0; i < threads_; ++i) {
            pool[static_cast<std::size_t>(i)].join();
            all.Add(counts[static_cast<std::size_t>(i)]);
        }
        return all;
    }

  private:
    struct Item {
        std::shared_ptr<OpenFolder> parent;
        std::string name;
    };

    void Serve(Counts& counts) {
        auto buffer = std::make_unique<char[]>(kBufferSize);
        std::vector<Item> found;
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                work_.wait(lock, [this] { return !stack_.empty() || idle_ == threads_; });
                if (stack_.empty()) {
                    work_.notify_all();
                    return;
                }
                --idle_;
                item = std::move(stack_.back());
                stack_.pop_back();
            }
            const int fd = openat(item.parent->fd, item.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            item.parent.reset();
            if (fd < 0) {
                ++counts.unreadable;
                continue;
            }
            if (!OnRootDevice(fd)) {
                ++counts.others;
                close(fd);
                continue;
            }
            auto folder = std::make_shared<OpenFolder>(fd);
            List(*folder, folder, buffer.get(), counts, found);
            if (!found.empty()) {
                std::lock_guard lock(mutex_);
                for (auto& f : found) {
                    stack_.push_back(std::move(f));
                }
                found.clear();
                work_.notify_all();
            }
        }
    }

    static void List(const OpenFolder& folder, const std::shared_ptr<OpenFolder>& self,
                     char* buffer, Counts& counts, std::vector<Item>& found) {
        ForEachEntry(folder.fd, buffer, counts, [&](const char* name, unsigned char type) {
            struct stat st;
            if (type == DT_REG || type == DT_UNKNOWN) {
                if (fstatat(folder.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    ++counts.others;
                    return;
                }
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
                if (type == DT_REG) {
                    ++counts.files;
                    counts.emptyFiles += st.st_size == 0 ? 1 : 0;
                    return;
                }
            }
            if (type == DT_DIR) {
                ++counts.folders;
                found.push_back({self, name});
            } else {
                ++counts.others;
            }
        });
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<Item> stack_;
    const int threads_;
    int idle_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int threads = 1;
    if (argc == 4 && std::strcmp(argv[1], "-t") == 0) {
        threads = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2 || threads < 1) {
        std::fputs("usage: floor-walk [-t THREADS] ROOT\n", stderr);
        return 2;
    }
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::fprintf(stderr, "floor-walk: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    struct stat rootStat;
    if (fstat(root, &rootStat) != 0) {
        std::fprintf(stderr, "floor-walk: cannot stat %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    rootDevice = rootStat.st_dev;
    Counts c;
    if (threads == 1) {
        FloorWalker walker;
        walker.Walk(root, 0);
        close(root);
        c = walker.counts();
    } else {
        c = SharedWalk(threads).Run(root);
    }
    std::printf("folders %lld files %lld empty-files %lld others %lld unreadable %lld\n", c.folders,
                c.files, c.emptyFiles, c.others, c.unreadable);
    return 0;
}
