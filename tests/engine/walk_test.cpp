// The search on real folders: hidden entries, other file systems, deep trees, and what each
// row records of the entry it lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/find_th.h"
#include "platform/digest_walk.h"
#include "tests/support/loop_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace kelvane {
namespace {

using test::TestHost;

std::vector<DeleteCandidate> SearchReal(TestHost& host, const std::string& root,
                                        int threads = DefaultSearchThreads) {
    static const RealDirectoryLister lister;
    host.root = root;
    FFind search(host, lister, {}, {std::chrono::milliseconds(0), threads});
    search.Start();
    search.WaitFor();
    return host.rows.Rows();
}

// The rows as "tick reason path" texts, the root's path cut off, sorted.
std::set<std::string> Listed(const std::vector<DeleteCandidate>& rows, const std::string& root) {
    std::set<std::string> listed;
    for (const auto& row : rows) {
        std::string path = std::string(row.Folder()).append(row.Name());
        listed.insert(path.substr(root.size()));
    }
    return listed;
}

const DeleteCandidate* RowOf(const std::vector<DeleteCandidate>& rows, const std::string& path) {
    for (const auto& row : rows) {
        if (std::string(row.Folder()).append(row.Name()) == path) {
            return &row;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Hidden entries: never walked nor listed, always content that stays.

struct HiddenCase {
    const char* name;
    std::vector<std::string> files;  // relative path:size; a trailing '/' makes a folder
    std::set<std::string> listed;    // row paths below the root
};

void Make(const test::TempDir& dir, const std::string& entry) {
    if (entry.back() == '/') {
        dir.Folder(entry);
        return;
    }
    const auto colon = entry.rfind(':');
    dir.File(entry.substr(0, colon), std::stoul(entry.substr(colon + 1)));
}

TEST(RealSearch, HiddenEntriesKeepTheirFolders) {
    const std::vector<HiddenCase> cases = {
        {"only a .git folder", {"A/.git/config:10"}, {}},
        {"only an empty .git folder", {"A/.git/"}, {}},
        {"only .gitkeep", {"A/.gitkeep:0"}, {}},
        {"a hidden file beside a lone file", {"A/.hidden:0", "A/notes.txt:5"}, {}},
        {"a .ssh folder deep below", {"A/B/C/.ssh/id:3"}, {}},
        {".git beside empty subfolders",
         {"A/.git/HEAD:1", "A/e1/", "A/e2/z:0"},
         {"/A/e1/", "/A/e2/", "/A/e2/z"}},
        {"a hidden empty file is not a row", {"A/.empty:0", "B/"}, {"/B/"}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        for (const auto& entry : c.files) {
            Make(dir, entry);
        }
        TestHost host;
        EXPECT_EQ(Listed(SearchReal(host, dir.path()), dir.path()), c.listed) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Another file system inside the tree.

TEST(RealSearch, MountPointIsNeitherEnteredNorListed) {
    test::TempDir dir;
    const std::string mount = dir.Folder("A/mnt");
    dir.Folder("B");
    if (::mount("kelvane-test", mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    }
    // The mounted volume's root holds only hidden entries and an empty folder: listed as
    // empty it would have gone to the trash with the live mount inside.
    ASSERT_EQ(mkdir((mount + "/.cache").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((mount + "/empty").c_str(), 0755), 0);
    TestHost host;
    const auto rows = SearchReal(host, dir.path());
    umount(mount.c_str());
    EXPECT_EQ(Listed(rows, dir.path()), (std::set<std::string>{"/B/"}));
    ASSERT_EQ(host.unreadable.size(), 1u);
    EXPECT_EQ(host.unreadable[0].folder, mount);
    EXPECT_EQ(host.unreadable[0].error, OtherDeviceError);
}

// A boundary that the device of the mount alone does not show: a btrfs subvolume (another
// device number within its parent's mount) and a bind mount of the same file system (the same
// device number, another mount). Neither is entered, in any run, alone or by the walking team,
// and the notice names the boundary folder itself.
TEST(RealSearch, SubvolumesAndBindMountsAreNotEntered) {
    struct Case {
        const char* label;
        // Makes a tree to search (`root`) whose folder `inside` is the boundary, with an
        // empty file and folders in it and an empty folder "e2" beside it; or says why not.
        std::function<std::string(std::string& root, std::string& inside)> make;
    };
    test::TempDir dir;
    std::unique_ptr<test::MountedVolume> btrfs;
    const std::vector<Case> cases{
        {"btrfs subvolume",
         [&](std::string& root, std::string& inside) -> std::string {
             std::string why;
             btrfs = test::MountedVolume::Btrfs(why);
             if (!btrfs) {
                 return why;
             }
             root = btrfs->path() + "/tree";
             inside = root + "/sub";
             if (test::RunCommand("mkdir -p '" + root + "/e2' && btrfs -q subvolume create '" +
                                  inside + "' >/dev/null && touch '" + inside +
                                  "/z' && mkdir -p '" + inside + "/e/f'") != 0) {
                 return "cannot make a btrfs subvolume";
             }
             return {};
         }},
        {"bind mount of the same file system",
         [&](std::string& root, std::string& inside) -> std::string {
             dir.File("source/z", 0);
             dir.Folder("source/e/f");
             dir.Folder("tree/e2");
             root = dir.path() + "/tree";
             inside = dir.Folder("tree/sub");
             if (::mount((dir.path() + "/source").c_str(), inside.c_str(), nullptr, MS_BIND,
                         nullptr) != 0) {
                 return std::string("cannot bind-mount (needs root): ") + std::strerror(errno);
             }
             return {};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string root;
        std::string inside;
        const std::string why = c.make(root, inside);
        if (!why.empty()) {
            std::cout << "[ SKIPPED  ] " << c.label << ": " << why << "\n";
            continue;
        }
        // Several runs, alone and by the team: each gives the same answer.
        for (const int threads : {1, DefaultSearchThreads, DefaultSearchThreads}) {
            TestHost host;
            const auto rows = SearchReal(host, root, threads);
            EXPECT_EQ(Listed(rows, root), (std::set<std::string>{"/e2/"})) << threads;
            ASSERT_EQ(host.unreadable.size(), 1u) << threads;
            EXPECT_EQ(host.unreadable[0].folder, inside);
            EXPECT_EQ(host.unreadable[0].error, OtherDeviceError);
        }
        if (!btrfs) {
            umount2(inside.c_str(), MNT_DETACH);
        }
        btrfs.reset();
    }
}

TEST(RealSearch, TheRootMayBeAMount) {
    test::TempDir dir;
    const std::string mount = dir.Folder("mnt");
    if (::mount("kelvane-test", mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    }
    ASSERT_EQ(mkdir((mount + "/e").c_str(), 0755), 0);
    TestHost host;
    const auto rows = SearchReal(host, mount);
    struct stat st {};
    ASSERT_EQ(stat(mount.c_str(), &st), 0);
    umount(mount.c_str());
    EXPECT_EQ(Listed(rows, mount), (std::set<std::string>{"/e/"}));
    EXPECT_TRUE(host.rows.SearchRoot().known);
    EXPECT_EQ(host.rows.SearchRoot().device, st.st_dev);
    EXPECT_EQ(host.rows.SearchRoot().inode, st.st_ino);
}

// ---------------------------------------------------------------------------------------------
// Depth.

// Makes a chain of `depth` folders named "d" below `root`, one name at a time (the path soon
// exceeds what one system call takes), with an empty file "z" at its bottom.
void MakeChain(const std::string& root, int depth) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = openat(fd, "z", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    close(file);
    close(fd);
}

// Removes a chain that MakeChain made, from its bottom, holding one descriptor per step up.
void RemoveChain(const std::string& root, int depth) {
    std::vector<int> fds{open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Descend keeping no more than a few descriptors: reopen by ".." on the way back.
    int fd = fds.back();
    for (int i = 0; i < depth; ++i) {
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd != fds.front()) {
            close(fd);
        }
        fd = next;
    }
    unlinkat(fd, "z", 0);
    for (int i = 0; i < depth; ++i) {
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        unlinkat(up, "d", AT_REMOVEDIR);
        fd = up;
    }
    close(fd);
    if (fds.front() != fd) {
        close(fds.front());
    }
}

// Lowers the soft limit of open files for the life of the object.
class FileLimit {
  public:
    explicit FileLimit(rlim_t soft) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    rlimit saved_{};
};

TEST(RealSearch, DeepChainWithFewDescriptors) {
    constexpr int kDepth = 3000;  // a path of about 6,000 bytes at the bottom
    test::TempDir dir;
    MakeChain(dir.path(), kDepth);
    TestHost host;
    std::vector<DeleteCandidate> rows;
    {
        const FileLimit limit(RealDirectoryLister::MaxOpenFolders + 24);
        rows = SearchReal(host, dir.path());
    }
    RemoveChain(dir.path(), kDepth);
    EXPECT_TRUE(host.unreadable.empty());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDepth + 1));
    std::string folder = dir.path() + "/";
    std::set<std::string> expected;
    for (int i = 0; i < kDepth; ++i) {
        folder += "d/";
        expected.insert(folder);
    }
    expected.insert(folder + "z");
    std::set<std::string> listed;
    for (const auto& row : rows) {
        listed.insert(std::string(row.Folder()).append(row.Name()));
    }
    EXPECT_EQ(listed, expected);
}

// Threads that walk deep folders each hold their own stack of open folders: under a limit of
// open files that leaves room for four such stacks, the search walks with two threads (each
// may hold two stacks) and finds what one thread finds, with no folder left unread.
TEST(RealSearch, DeepChainsSharedOutUnderADescriptorLimit) {
    constexpr int kDepth = 300;
    const std::vector<std::string> heads = {"a", "b", "c", "e", "f", "g", "h", "i"};
    test::TempDir dir;
    for (const auto& head : heads) {
        MakeChain(dir.Folder(head), kDepth);
    }
    TestHost alone;
    const std::vector<DeleteCandidate> single = SearchReal(alone, dir.path(), 1);
    TestHost shared;
    std::vector<DeleteCandidate> rows;
    {
        const FileLimit limit(64 + 4 * (RealDirectoryLister::MaxOpenFolders + 1));
        rows = SearchReal(shared, dir.path(), 8);
    }
    for (const auto& head : heads) {
        RemoveChain(dir.path() + "/" + head, kDepth);
    }
    EXPECT_TRUE(shared.unreadable.empty());
    ASSERT_EQ(single.size(), heads.size() * (kDepth + 2));
    ASSERT_EQ(rows.size(), single.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(CandidatePath(rows[i]), CandidatePath(single[i])) << "row " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// What a row records.

TEST(RealSearch, RowsRecordTheEntriesTheySaw) {
    test::TempDir dir;
    const std::string zero = dir.File("A/zero", 0);
    const std::string lone = dir.File("L/lone.txt", 7);
    const std::string empty = dir.Folder("E/F");
    TestHost host;
    const auto rows = SearchReal(host, dir.path());

    struct Expect {
        std::string path;  // as folder and name join
        std::string onDisk;
        EntryType type;
        bool zeroSize;
    };
    const std::vector<Expect> expects = {
        {zero, zero, EntryType::File, true},
        {lone, lone, EntryType::File, false},
        {empty + "/", empty, EntryType::Directory, false},
        {dir.path() + "/E/", dir.path() + "/E", EntryType::Directory, false},
    };
    for (const auto& e : expects) {
        const DeleteCandidate* row = RowOf(rows, e.path);
        ASSERT_NE(row, nullptr) << e.path;
        struct stat st {};
        ASSERT_EQ(lstat(e.onDisk.c_str(), &st), 0);
        const EntryIdentity id = row->Identity();
        EXPECT_EQ(id.device, st.st_dev) << e.path;
        EXPECT_EQ(id.inode, st.st_ino) << e.path;
        EXPECT_EQ(id.type, e.type) << e.path;
        EXPECT_EQ(id.zeroSize, e.zeroSize) << e.path;
    }
    struct stat root {};
    ASSERT_EQ(stat(dir.path().c_str(), &root), 0);
    EXPECT_EQ(host.rows.SearchRoot().path, dir.path());
    EXPECT_EQ(host.rows.SearchRoot().device, root.st_dev);
    EXPECT_EQ(host.rows.SearchRoot().inode, root.st_ino);
}

// The digest of a listed folder against a walk of it afterwards: equal while nothing below it
// changed, different after any change below it.
TEST(RealSearch, FolderDigestMatchesAWalkAfterwardsUntilSomethingChanges) {
    struct Change {
        const char* name;
        std::function<void(const std::string& top)> apply;  // `top` is the listed folder
    };
    const auto touch = [](const std::string& path, off_t size) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    };
    const std::vector<Change> changes = {
        {"nothing", [](const std::string&) {}},
        {"a file added deep below", [&](const std::string& t) { touch(t + "/s/t/new", 0); }},
        {"a hidden file added", [&](const std::string& t) { touch(t + "/.hidden", 0); }},
        {"a folder added", [](const std::string& t) { mkdir((t + "/s/n").c_str(), 0755); }},
        {"a file removed", [](const std::string& t) { unlink((t + "/s/t/zero").c_str()); }},
        {"a folder removed", [](const std::string& t) { rmdir((t + "/s/u").c_str()); }},
        {"a file renamed",
         [](const std::string& t) {
             rename((t + "/s/t/zero").c_str(), (t + "/s/t/zer0").c_str());
         }},
        {"a folder renamed",
         [](const std::string& t) { rename((t + "/s/u").c_str(), (t + "/s/v").c_str()); }},
        {"a file resized", [&](const std::string& t) { touch(t + "/s/t/zero", 3); }},
        {"a file replaced by another",
         [&](const std::string& t) {
             unlink((t + "/s/t/zero").c_str());
             touch(t + "/s/t/other", 0);
             rename((t + "/s/t/other").c_str(), (t + "/s/t/zero").c_str());
         }},
    };
    for (const auto& change : changes) {
        test::TempDir dir;
        const std::string top = dir.Folder("top");
        dir.File("top/s/t/zero", 0);
        dir.Folder("top/s/u");
        TestHost host;
        const auto rows = SearchReal(host, dir.path());
        const DeleteCandidate* row = RowOf(rows, top + "/");
        ASSERT_NE(row, nullptr);
        const std::uint64_t recorded = row->Identity().digest;

        change.apply(top);
        const int parent = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(parent, 0);
        const DigestResult byName = DigestSubfolderAt(parent, "top");
        const int topFd = openat(parent, "top", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const DigestResult byFd = DigestFolderAt(topFd);
        close(topFd);
        close(parent);
        ASSERT_EQ(byName.error, 0) << change.name;
        EXPECT_EQ(byName.digest, byFd.digest) << change.name;
        if (std::string(change.name) == "nothing") {
            EXPECT_EQ(byName.digest, recorded);
        } else {
            EXPECT_NE(byName.digest, recorded) << change.name;
        }
    }
}

TEST(RealSearch, ForcedFolderRecordsItsDigest) {
    test::TempDir dir;
    dir.File("OLD/x", 5);
    dir.File("OLD/.y", 1);
    TestHost host;
    host.xdel = {"OLD"};
    const auto rows = SearchReal(host, dir.path());
    const DeleteCandidate* row = RowOf(rows, dir.path() + "/OLD/");
    ASSERT_NE(row, nullptr);
    const int parent = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(row->Identity().digest, DigestSubfolderAt(parent, "OLD").digest);
    close(parent);
}

}  // namespace
}  // namespace kelvane
