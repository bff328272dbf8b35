// make-tree: builds a deterministic test tree for the walk benchmark.
//
//   make-tree [--entries N] [--seed S] [--shape mixed|rows] FOLDER
//
// Makes about N entries (folders, files, links; default 1,000,000) below FOLDER, which must
// not exist yet or be empty. The same N, seed and shape always give the same names, kinds,
// sizes and structure, so figures taken on two machines (or before and after a change) are
// taken on the same tree. The listing order of each folder is still the file system's own.
//
// Shapes:
//   mixed  a tree like a home or source folder: mostly non-empty files in folders of a few
//          dozen entries, with a few very wide folders, deep narrow branches, chains of
//          folders, empty folders, zero-size files, lone files, hidden entries, links and
//          Japanese names. A search lists a small part of it.
//   rows   the same kinds of folders, but filled mostly with zero-size files and empty
//          folders, so that a search lists most entries (for the cost of many rows).
//
// Files get their size with ftruncate: a non-empty file has no data blocks, which keeps the
// tree small and fast to make; the walk only ever sees the size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: tiny, fast and the same everywhere (the standard distributions are not).
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    std::int64_t Between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // true with probability `p`.
    bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }

  private:
    std::uint64_t state_;
};

constexpr std::string_view kAsciiFolders[] = {
    "src",    "lib",  "include", "docs",     "test",   "build",  "assets", "images",
    "cache",  "old",  "tmp",     "projects", "Photos", "Music",  "data",   "vendor",
    "config", "logs", "backup",  "release",  "module", "Drafts", "export", "scripts",
};
constexpr std::string_view kJapaneseFolders[] = {
    "写真", "資料", "新しいフォルダー", "議事録", "バックアップ", "ダウンロード", "音楽",
    "動画", "設定", "作業中",           "古い",   "日本語",       "お知らせ",     "空",
};
constexpr std::string_view kAsciiStems[] = {
    "main", "index", "README", "data", "report", "image", "notes", "util",  "Makefile",
    "test", "draft", "photo",  "log",  "config", "core",  "view",  "model",
};
constexpr std::string_view kJapaneseStems[] = {
    "写真", "見積書", "議事録", "請求書", "メモ", "報告書", "画像", "日記", "表", "予定表",
};
constexpr std::string_view kExtensions[] = {
    ".c",   ".h",   ".cpp", ".txt", ".json", ".png", ".jpg", ".log",
    ".bak", ".tmp", ".md",  ".xml", ".html", ".pdf", "",     ".o",
};

template <std::size_t N>
std::string_view Pick(Random& random, const std::string_view (&list)[N]) {
    return list[random.Next() % N];
}

struct Shape {
    double zeroFile;     // a file is of size zero
    double emptyFolder;  // a subfolder is made empty
    double japanese;     // a name is Japanese
};

constexpr Shape kMixed{0.04, 0.03, 0.10};
constexpr Shape kRows{0.85, 0.15, 0.10};

class TreeMaker {
  public:
    TreeMaker(std::uint64_t seed, Shape shape) : random_(seed), shape_(shape) {}

    // Fills the folder `fd` with `budget` entries (counting everything at every level below).
    void Fill(int fd, std::int64_t budget, int depth) {
        if (budget <= 0) {
            return;
        }
        int index = 0;
        if (budget <= 12 || depth >= 60) {
            MakeFiles(fd, budget, index);
            return;
        }
        // Now and then a very wide folder (a photo dump, a mail folder, a cache).
        if (budget >= 40000 && random_.Chance(0.1)) {
            const std::int64_t wide =
                std::min<std::int64_t>(random_.Between(budget / 8, budget / 4), 60000);
            MakeFiles(fd, wide, index);
            budget -= wide;
        }
        const std::int64_t files = std::min<std::int64_t>(budget / 2, random_.Between(2, 40));
        MakeFiles(fd, files, index);
        budget -= files;
        budget -= MakeOddities(fd, budget, index);
        // A narrow stretch (one subfolder with a few files) makes deep branches.
        const std::int64_t folders =
            random_.Chance(0.25) ? 1 : std::min<std::int64_t>(budget, random_.Between(2, 12));
        std::vector<std::int64_t> weights(static_cast<std::size_t>(folders));
        std::int64_t total = 0;
        for (auto& w : weights) {
            w = random_.Between(1, 100);
            total += w;
        }
        std::int64_t left = budget - folders;  // each subfolder is one entry itself
        for (std::int64_t i = 0; i < folders; ++i) {
            const auto w = weights[static_cast<std::size_t>(i)];
            std::int64_t share = i + 1 == folders ? left : left * w / total;
            total -= w;
            left -= share;
            if (i + 1 < folders && random_.Chance(shape_.emptyFolder)) {
                left += share;  // goes to the next sibling
                share = 0;
            }
            const int sub = MakeFolder(fd, index);
            Fill(sub, share, depth + 1);
            close(sub);
        }
    }

    std::int64_t Made() const { return made_; }

  private:
    // Chains, lone files, hidden entries and links, taken from `budget`; returns how many
    // entries they made.
    std::int64_t MakeOddities(int fd, std::int64_t budget, int& index) {
        const std::int64_t before = made_;
        if (budget > 200 && random_.Chance(0.15)) {
            // A chain of folders that ends in one file or in nothing.
            const int length = static_cast<int>(random_.Between(2, 40));
            int at = MakeFolder(fd, index);
            for (int i = 1; i < length; ++i) {
                int local = 0;
                const int next = MakeFolder(at, local);
                close(at);
                at = next;
            }
            if (random_.Chance(0.7)) {
                int local = 0;
                MakeFile(at, local, !random_.Chance(shape_.zeroFile));
            }
            close(at);
        }
        if (budget > 100 && random_.Chance(0.2)) {
            // A folder that holds one non-empty file: a lone file.
            const int sub = MakeFolder(fd, index);
            int local = 0;
            MakeFile(sub, local, true);
            close(sub);
        }
        if (budget > 100 && random_.Chance(0.05)) {
            MakeHidden(fd);
        }
        if (budget > 100 && random_.Chance(0.05)) {
            const std::string name = std::string("link-").append(std::to_string(index++));
            if (symlinkat(random_.Chance(0.5) ? ".." : "missing-target", fd, name.c_str()) != 0) {
                Fail("symlink", name);
            }
            ++made_;
        }
        return made_ - before;
    }

    // A hidden file and a small hidden folder: the search skips both.
    void MakeHidden(int fd) {
        MakeNamed(fd, std::string(".hidden-").append(std::to_string(made_)), false);
        const int sub = MakeNamedFolder(fd, std::string(".git-").append(std::to_string(made_)));
        int index = 0;
        MakeFiles(sub, 3, index);
        close(sub);
    }

    void MakeFiles(int fd, std::int64_t count, int& index) {
        for (std::int64_t i = 0; i < count; ++i) {
            MakeFile(fd, index, !random_.Chance(shape_.zeroFile));
        }
    }

    void MakeFile(int fd, int& index, bool nonEmpty) {
        std::string name(random_.Chance(shape_.japanese) ? Pick(random_, kJapaneseStems)
                                                         : Pick(random_, kAsciiStems));
        name.append("_").append(std::to_string(index++)).append(Pick(random_, kExtensions));
        MakeNamed(fd, name, nonEmpty);
    }

    void MakeNamed(int fd, const std::string& name, bool nonEmpty) {
        const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) {
            Fail("create", name);
        }
        if (nonEmpty && ftruncate(file, random_.Between(1, 200000)) != 0) {
            Fail("size", name);
        }
        close(file);
        ++made_;
    }

    // Makes a subfolder and returns its open descriptor.
    int MakeFolder(int fd, int& index) {
        std::string name(random_.Chance(shape_.japanese) ? Pick(random_, kJapaneseFolders)
                                                         : Pick(random_, kAsciiFolders));
        name.append("-").append(std::to_string(index++));
        return MakeNamedFolder(fd, name);
    }

    int MakeNamedFolder(int fd, const std::string& name) {
        if (mkdirat(fd, name.c_str(), 0755) != 0) {
            Fail("mkdir", name);
        }
        ++made_;
        const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0) {
            Fail("open", name);
        }
        return sub;
    }

    [[noreturn]] static void Fail(const char* what, const std::string& name) {
        std::fprintf(stderr, "make-tree: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
        std::exit(1);
    }

    Random random_;
    Shape shape_;
    std::int64_t made_ = 0;
};

constexpr const char* kUsage =
    "usage: make-tree [--entries N] [--seed S] [--shape mixed|rows] FOLDER\n";

// Clears the way for the tree: a missing folder is fine, an empty one is removed (and made
// again), anything else is refused so that no tree is ever mixed with other files.
bool EmptyOrMissing(const char* folder) {
    return rmdir(folder) == 0 || errno == ENOENT;
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t entries = 1000000;
    std::uint64_t seed = 1;
    Shape shape = kMixed;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--entries" && i + 1 < argc) {
            entries = std::strtoll(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--shape" && i + 1 < argc) {
            const std::string_view name = argv[++i];
            if (name == "mixed") {
                shape = kMixed;
            } else if (name == "rows") {
                shape = kRows;
            } else {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (!arg.empty() && arg[0] != '-' && folder == nullptr) {
            folder = argv[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (folder == nullptr || entries < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!EmptyOrMissing(folder)) {
        std::fprintf(stderr, "make-tree: %s exists and is not empty\n", folder);
        return 1;
    }
    if (mkdir(folder, 0755) != 0) {
        std::fprintf(stderr, "make-tree: mkdir %s: %s\n", folder, std::strerror(errno));
        return 1;
    }
    const int root = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::fprintf(stderr, "make-tree: open %s: %s\n", folder, std::strerror(errno));
        return 1;
    }
    TreeMaker maker(seed, shape);
    maker.Fill(root, entries, 0);
    close(root);
    std::printf("%lld entries below %s\n", static_cast<long long>(maker.Made()), folder);
    return 0;
}
