/*
 * Opens folders by relative path below a base descriptor, on real directory trees built in
 * temporary folders. Successful opens are judged by inode number, so a result has to be the
 * expected folder and not just some valid descriptor; failures are judged by the errno value the
 * result carries. InodeOf closes the descriptor it is given, so a result may be passed to it only
 * once. The device case has to mount a tmpfs and is skipped where that is not permitted.
 */
#include "platform/folder_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// The inode of what a result's descriptor refers to (0 for a failed open); closes it.
ino_t InodeOf(const FolderOpenResult& result) {
    if (result.fd < 0) {
        return 0;
    }
    struct stat st {};
    fstat(result.fd, &st);
    close(result.fd);
    return st.st_ino;
}

ino_t InodeAt(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(OpenFolderBeneath, FollowsNoLinkAndStaysBelow) {
    test::TempDir dir;
    dir.Folder("a/b/c");
    dir.File("a/file", 1);
    // The target is relative to a/, so this link leads to a/b and never leaves the base; it is
    // refused all the same. The next link leads out to the root folder.
    ASSERT_EQ(symlink("b", (dir.path() + "/a/link").c_str()), 0);
    ASSERT_EQ(symlink("/", (dir.path() + "/a/b/up").c_str()), 0);
    const int base = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    struct Case {
        const char* relative;
        int error;  // 0: opens the folder at the same relative path
    };
    const std::vector<Case> cases = {
        {"a", 0},           {"a/b", 0},          {"a/b/c", 0},      {"", 0},
        {"a/link", ELOOP},  {"a/link/c", ELOOP}, {"a/b/up", ELOOP}, {"a/file", ENOTDIR},
        {"a/none", ENOENT}, {"a/../a", EINVAL},  {"a/./b", EINVAL}, {"a//b", EINVAL},
        {"/a", EINVAL},     {"a/", EINVAL},
    };
    for (const auto& c : cases) {
        const FolderOpenResult result = OpenFolderBeneath(base, c.relative);
        if (c.error == 0) {
            ASSERT_GE(result.fd, 0) << c.relative << ": " << std::strerror(result.error);
            const std::string path =
                *c.relative == '\0' ? dir.path() : dir.path() + "/" + c.relative;
            EXPECT_EQ(InodeOf(result), InodeAt(path)) << c.relative;
        } else {
            EXPECT_EQ(result.fd, -1) << c.relative;
            // A link may be refused as a link or as a non-folder, depending on the kernel.
            const bool linkCase = c.error == ELOOP && result.error == ENOTDIR;
            EXPECT_TRUE(result.error == c.error || linkCase)
                << c.relative << ": " << std::strerror(result.error);
            InodeOf(result);
        }
    }
    // OpenSubfolderBeneath takes a single name: "a/b" is EINVAL here, although OpenFolderBeneath
    // opens it.
    EXPECT_EQ(OpenSubfolderBeneath(base, "a/b").error, EINVAL);
    EXPECT_EQ(InodeOf(OpenSubfolderBeneath(base, "a")), InodeAt(dir.path() + "/a"));
    close(base);
}

TEST(OpenFolderBeneath, PathsOfAnyLength) {
    test::TempDir dir;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The loop closes fd at each level, so this duplicate is what still refers to the top folder
    // afterwards.
    const int base = dup(fd);
    const std::string name(250, 'n');
    std::string relative;
    // 40 names of 250 bytes and 39 slashes make 10,039 bytes, more than Linux accepts in one path
    // (4096), so the tree is made one level at a time relative to fd.
    for (int i = 0; i < 40; ++i) {  // about 10,000 bytes
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        relative += (relative.empty() ? "" : "/") + name;
    }
    struct stat bottom {};
    ASSERT_EQ(fstat(fd, &bottom), 0);
    const FolderOpenResult result = OpenFolderBeneath(base, relative);
    ASSERT_GE(result.fd, 0) << std::strerror(result.error);
    EXPECT_EQ(InodeOf(result), bottom.st_ino);
    // Climbs from the bottom, so each folder is already empty when its parent removes it.
    for (int i = 0; i < 40; ++i) {
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        unlinkat(up, name.c_str(), AT_REMOVEDIR);
        fd = up;
    }
    close(fd);
    close(base);
}

TEST(OpenFolderBeneath, NeverEntersAnotherDevice) {
    test::TempDir dir;
    const std::string mount = dir.Folder("a/mnt");
    if (::mount("kelvane-test", mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    }
    ASSERT_EQ(mkdir((mount + "/inside").c_str(), 0755), 0);
    const int base = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const FolderOpenResult whole = OpenFolderBeneath(base, "a/mnt/inside");
    const FolderOpenResult last = OpenFolderBeneath(base, "a/mnt");
    // Closes whatever was opened, since a descriptor still open inside the tmpfs would make umount
    // fail as busy. The error fields stay readable for the checks below.
    InodeOf(whole);
    InodeOf(last);
    close(base);
    umount(mount.c_str());
    EXPECT_EQ(whole.error, EXDEV);
    EXPECT_EQ(last.error, EXDEV);
}

}  // namespace
}  // namespace kelvane
