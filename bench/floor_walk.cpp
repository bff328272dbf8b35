// floor-walk: the least a search of a tree must ask of the kernel, as a yardstick.
//
//   floor-walk ROOT
//
// Lists every folder below ROOT with getdents64 into a large buffer and asks the size of
// every regular file with fstatat relative to its folder, as the search must (kind and size
// decide every row). Like the search it neither enters nor counts entries whose name begins
// with a dot and never follows a symbolic link. It builds no paths, matches no rules and
// keeps nothing, so no walker that answers the search's question can ask the kernel for
// less; the benchmark compares the search against this.
//
// Prints the counts it saw, so that a run can be checked against the tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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
};

class FloorWalker {
  public:
    void Walk(int fd, std::size_t depth) {
        // One buffer per depth, kept for the next folder at that depth: a folder's buffer
        // must survive while its subfolders are walked.
        if (buffers_.size() <= depth) {
            buffers_.push_back(std::make_unique<char[]>(kBufferSize));
        }
        char* buffer = buffers_[depth].get();
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buffer, kBufferSize);
            if (n <= 0) {
                if (n < 0) {
                    ++counts_.unreadable;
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
                    Visit(fd, name, static_cast<unsigned char>(record[kTypeAt]), depth);
                }
            }
        }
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: floor-walk ROOT\n", stderr);
        return 2;
    }
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::fprintf(stderr, "floor-walk: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    FloorWalker walker;
    walker.Walk(root, 0);
    close(root);
    const Counts& c = walker.counts();
    std::printf("folders %lld files %lld empty-files %lld others %lld unreadable %lld\n", c.folders,
                c.files, c.emptyFiles, c.others, c.unreadable);
    return 0;
}
