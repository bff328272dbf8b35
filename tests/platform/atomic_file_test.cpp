#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "platform/files.h"
#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::FolderNames;
using test::ReadBytes;
using test::WriteBytes;

constexpr const char* kOld = "old contents\n";

TEST(ReplaceFile, ReplacesContentsAndLeavesNothingBeside) {
    test::TempDir dir;
    const std::string path = dir.path() + "/kelvane.ini";
    int error = -1;
    ASSERT_TRUE(ReplaceFile(path, "first\n", error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ReadBytes(path), "first\n");

    const std::string big(3 * 1024 * 1024 + 17, '\xE3');  // many write calls' worth
    ASSERT_TRUE(ReplaceFile(path, big, error));
    EXPECT_EQ(ReadBytes(path), big);
    ASSERT_TRUE(ReplaceFile(path, "", error));
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"kelvane.ini"});
}

TEST(ReplaceFile, KeepsPermissionsOfTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.path() + "/rules.cfg";
    WriteBytes(path, kOld);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    int error = 0;
    ASSERT_TRUE(ReplaceFile(path, "new\n", error));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, ReplacesTheFileBehindASymbolicLink) {
    test::TempDir dir;
    const std::string real = dir.Folder("dotfiles") + "/kelvane.ini";
    WriteBytes(real, kOld);
    const std::string link = dir.path() + "/kelvane.ini";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    int error = 0;
    ASSERT_TRUE(ReplaceFile(link, "new\n", error));
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(real), "new\n");
    EXPECT_EQ(FolderNames(dir.path() + "/dotfiles"), std::vector<std::string>{"kelvane.ini"});
}

// Paths that can never be written, whoever runs the test: each fails with the old things in
// place and no temporary file left anywhere.
// What stands in place of the file and is not a regular file is never replaced, even by
// root: a FIFO, a device node, or a link to one of those or to nothing. The node stays what
// it was and no temporary file is left.
TEST(ReplaceFile, OnlyRegularFilesAreReplaced) {
    test::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // As root a node of its own (the null device's numbers), so that a fault could never
    // replace the system's /dev/null; as anyone else /dev/null itself.
    std::string device = "/dev/null";
    if (geteuid() == 0) {
        device = dir.path() + "/null";
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    struct stat deviceBefore {};
    ASSERT_EQ(stat(device.c_str(), &deviceBefore), 0);
    ASSERT_EQ(symlink(device.c_str(), (dir.path() + "/to-device").c_str()), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (dir.path() + "/to-fifo").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir.path() + "/dangling").c_str()), 0);
    const std::vector<std::string> before = FolderNames(dir.path());
    for (const std::string name : {"fifo", "to-device", "to-fifo", "dangling"}) {
        const auto end =
            test::RunInChild(test::ChildOptions::Within(std::chrono::seconds(10)), [&] {
                int error = 0;
                EXPECT_FALSE(ReplaceFile(dir.path() + "/" + name, "new\n", error)) << name;
                EXPECT_EQ(error, kNotRegularFile) << name;
            });
        EXPECT_EQ(end, test::ChildEnd::Passed) << name;
    }
    int error = 0;
    EXPECT_FALSE(ReplaceFile(device, "new\n", error));
    EXPECT_EQ(error, kNotRegularFile);
    struct stat st {};
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, deviceBefore.st_rdev);
    EXPECT_EQ(st.st_ino, deviceBefore.st_ino);
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((dir.path() + "/to-device").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(FolderNames(dir.path()), before);
}

// A folder that takes no new file (as an ordinary user: root writes into any folder). A
// writable file in it is written in place, a symbolic link to it included; a read-only file
// is not written at all.
TEST(ReplaceFile, FolderWithoutWriteAccess) {
    test::TempDir dir;
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string folder = dir.Folder("locked");
        const std::string path = folder + "/rules.cfg";
        const std::string readOnly = folder + "/read-only.cfg";
        WriteBytes(path, kOld);
        WriteBytes(readOnly, kOld);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        ASSERT_EQ(symlink(path.c_str(), (dir.path() + "/link.cfg").c_str()), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

        int error = 0;
        EXPECT_TRUE(ReplaceFile(path, "new, and longer than the old contents\n", error));
        EXPECT_EQ(ReadBytes(path), "new, and longer than the old contents\n");
        EXPECT_TRUE(ReplaceFile(dir.path() + "/link.cfg", "short\n", error));
        EXPECT_EQ(ReadBytes(path), "short\n");  // the tail of the longer text is gone
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        EXPECT_FALSE(ReplaceFile(readOnly, "new\n", error));
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(ReadBytes(readOnly), kOld);
        EXPECT_FALSE(ReplaceFile(folder + "/new.cfg", "new\n", error));
        EXPECT_EQ(error, EACCES);
        EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"read-only.cfg", "rules.cfg"}));
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// Writing in place, each step failing: the old bytes are put back, whole.
TEST(ReplaceFile, FailedWriteInPlacePutsTheOldBytesBack) {
    const struct {
        const char* name;
        std::function<void(FileWriteCalls&)> breakStep;
        int error;
    } cases[] = {
        {"disk full part way",
         [](FileWriteCalls& calls) {
             calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 if (lseek(fd, 0, SEEK_CUR) >= 5) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return ::write(fd, data, std::min<std::size_t>(size, 5));
             };
         },
         ENOSPC},
        {"flush fails",
         [](FileWriteCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         EIO},
        {"close reports a lost write",
         [](FileWriteCalls& calls) {
             calls.close = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         },
         EDQUOT},
    };
    test::TempDir dir;
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(dir.path()), [&] {
        const std::string folder = dir.Folder("locked");
        const std::string path = folder + "/rules.cfg";
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        for (const auto& c : cases) {
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
            WriteBytes(path, kOld);
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
            FileWriteCalls calls = FileWriteCalls::Real();
            c.breakStep(calls);
            int error = 0;
            EXPECT_FALSE(ReplaceFile(path, "new contents, longer than five bytes\n", error, calls))
                << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            EXPECT_EQ(ReadBytes(path), kOld) << c.name;
        }
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"rules.cfg"});
    });
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// Each step of the save failing as a full disk or a failing device makes it fail: the old
// file stays whole and the temporary file goes.
TEST(ReplaceFile, FailingStepLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        std::function<void(FileWriteCalls&)> breakStep;
        int error;
    };
    const Case cases[] = {
        {"disk full part way",
         [](FileWriteCalls& calls) {
             calls.write = [](int fd, const void* data, std::size_t size) -> ssize_t {
                 if (lseek(fd, 0, SEEK_CUR) >= 5) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return ::write(fd, data, std::min<std::size_t>(size, 5));
             };
         },
         ENOSPC},
        {"write makes no progress",
         [](FileWriteCalls& calls) {
             calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
         },
         ENOSPC},
        {"flush fails",
         [](FileWriteCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         EIO},
        {"close reports a lost write",
         [](FileWriteCalls& calls) {
             calls.close = [](int fd) {
                 ::close(fd);
                 errno = EDQUOT;
                 return -1;
             };
         },
         EDQUOT},
        {"rename fails",
         [](FileWriteCalls& calls) {
             calls.rename = [](int, const char*, const char*) {
                 errno = EIO;
                 return -1;
             };
         },
         EIO},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.path() + "/rules.cfg";
        WriteBytes(path, kOld);
        FileWriteCalls calls = FileWriteCalls::Real();
        c.breakStep(calls);
        int error = 0;
        EXPECT_FALSE(ReplaceFile(path, "new contents, longer than five bytes\n", error, calls))
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(ReadBytes(path), kOld) << c.name;
        EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"rules.cfg"}) << c.name;
    }
}

}  // namespace
}  // namespace kelvane
