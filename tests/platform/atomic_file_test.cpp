#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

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
TEST(ReplaceFile, PathsThatCannotBeWritten) {
    test::TempDir dir;
    WriteBytes(dir.path() + "/plain", kOld);
    dir.Folder("folder");
    WriteBytes(dir.path() + "/folder/inside", kOld);
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"", ENOENT},
        {dir.path() + "/missing/rules.cfg", ENOENT},  // the folder does not exist
        {dir.path() + "/plain/rules.cfg", ENOTDIR},   // a file where a folder should be
        {dir.path() + "/folder", EISDIR},             // a folder in place of the file
        {dir.path() + "/folder/", EISDIR},
    };
    for (const auto& c : cases) {
        int error = 0;
        EXPECT_FALSE(ReplaceFile(c.path, "new\n", error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(FolderNames(dir.path() + "/folder"), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadBytes(dir.path() + "/plain"), kOld);
}

TEST(ReplaceFile, FolderWithoutWriteAccess) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    test::TempDir dir;
    const std::string folder = dir.Folder("locked");
    const std::string path = folder + "/rules.cfg";
    WriteBytes(path, kOld);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    int error = 0;
    EXPECT_FALSE(ReplaceFile(path, "new\n", error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(ReadBytes(path), kOld);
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
             calls.rename = [](const char*, const char*) {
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

// A real write failure from the kernel: a file-size limit makes write() fail with EFBIG
// part way, the way a full disk does.
TEST(ReplaceFile, RealWriteFailureLeavesTheOldFileWhole) {
    test::TempDir dir;
    const std::string path = dir.path() + "/rules.cfg";
    const std::string old(10000, 'o');
    WriteBytes(path, old);
    int error = 0;
    {
        test::FileSizeLimit limit(4096);
        if (!limit.Active()) {
            GTEST_SKIP() << "cannot set a file-size limit";
        }
        EXPECT_FALSE(ReplaceFile(path, std::string(8192, 'n'), error));
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"rules.cfg"});
}

}  // namespace
}  // namespace kelvane
