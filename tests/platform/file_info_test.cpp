/*
 * Checks the facts ReadFileInfo gives for entries made in a temporary directory, then path
 * cleaning, the current directory and the split of a folder into folders and files. Links are
 * treated in two ways: ReadFileInfo describes the link itself, while ListFolder sorts it by what
 * it leads to. The calls that can fail return false and put an errno in their last argument. The
 * current directory belongs to the whole process, so the test that changes it has to put it back.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/current_directory.h"
#include "platform/folder_listing.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// For paths that must exist. A failure is recorded with its path and errno, but the test goes on
// with the info as it then stands.
FileInfo Read(const std::string& path) {
    FileInfo info;
    int error = 0;
    EXPECT_TRUE(ReadFileInfo(path, info, error)) << path << ": " << error;
    return info;
}

TEST(ReadFileInfo, KindsSizesAndAttributes) {
    test::TempDir dir;
    const std::string file = dir.File("note.txt", 10);
    const std::string empty = dir.File("empty", 0);
    const std::string hidden = dir.File(".hidden", 3);
    const std::string folder = dir.Folder("sub");
    const std::string link = dir.path() + "/link";
    // The target text "sub" has three bytes, which is the size the table expects for the link.
    ASSERT_EQ(symlink("sub", link.c_str()), 0);
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string readOnly = dir.File("ro.txt", 1);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);

    struct Case {
        std::string path;
        bool isDirectory;
        std::int64_t size;  // -1: not checked
        bool readOnly, hidden, system;
    };
    const Case cases[] = {
        {file, false, 10, false, false, false},
        {empty, false, 0, false, false, false},
        {hidden, false, 3, false, true, false},
        {folder, true, -1, false, false, false},
        // A link is described itself: a system entry whose size is the length of its target.
        {link, false, 3, false, false, true},
        {fifo, false, 0, false, false, true},
        {readOnly, false, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileInfo info = Read(c.path);
        EXPECT_EQ(info.isDirectory, c.isDirectory);
        // A folder's own size depends on the file system, so -1 leaves it out.
        if (c.size >= 0) {
            EXPECT_EQ(info.size, c.size);
        }
        EXPECT_EQ(info.readOnly, c.readOnly);
        EXPECT_EQ(info.hidden, c.hidden);
        EXPECT_EQ(info.system, c.system);
        EXPECT_FALSE(info.archive);
        EXPECT_FALSE(info.compressed);  // no test file system here compresses
    }
}

TEST(ReadFileInfo, LargeSparseFileAndTimes) {
    test::TempDir dir;
    const std::string file = dir.File("big", 0);
    // truncate extends the file without writing data, so the test needs little disk space. The
    // size is above 4,294,967,296; cut to 32 bits it would read 705,032,704.
    ASSERT_EQ(truncate(file.c_str(), 5'000'000'000LL), 0);
    // The first time is the last access, the second the last modification. They differ so that a
    // mix-up of the two shows.
    const timespec times[2] = {{1'000'000'000, 0}, {1'234'567'890, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const FileInfo info = Read(file);
    EXPECT_EQ(info.size, 5'000'000'000LL);
    EXPECT_EQ(info.modifiedTime.seconds, 1'234'567'890);
    EXPECT_EQ(info.modifiedTime.nanoseconds, 500u);
    // Not every file system records a birth time, and utimensat can't set one, so it is checked
    // only when present and only for being positive.
    if (info.hasBirthTime) {
        EXPECT_GT(info.birthTime.seconds, 0);
    }
}

TEST(ReadFileInfo, MissingEntryLeavesInfoAlone) {
    test::TempDir dir;
    FileInfo info;
    // A marker value: a failed read must leave the caller's info as it was.
    info.size = 77;
    int error = 0;
    EXPECT_FALSE(ReadFileInfo(dir.path() + "/gone", info, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(info.size, 77);
}

TEST(LexicalPath, CleansByTextAlone) {
    struct Case {
        const char* base;
        const char* path;
        const char* expected;
    };
    // The base counts only for relative paths. "a/../b/" becomes /home/u/a/../b/, where ".."
    // cancels "a" and the last slash is dropped, giving /home/u/b. Four ".." from the two levels
    // of /home/u stop at the root instead of failing. Two empty inputs give an empty path, not
    // "/".
    const Case cases[] = {
        {"/home/u", "a/../b/", "/home/u/b"},
        {"/home/u", "/etc/", "/etc"},
        {"/home/u", "//etc//ssl/./certs", "/etc/ssl/certs"},
        {"/home/u", "../../../..", "/"},
        {"/home/u", "/", "/"},
        {"/home/u", ".", "/home/u"},
        {"/", "x", "/x"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LexicalPath(c.base, c.path), c.expected) << c.base << " + " << c.path;
    }
    EXPECT_EQ(ParentPath("/a/b"), "/a");
    EXPECT_EQ(ParentPath("/a"), "/");
    // The root is its own parent, so code that walks upwards must stop at "/" and can't wait for
    // an empty path.
    EXPECT_EQ(ParentPath("/"), "/");
}

TEST(ChangeCurrentDirectory, FollowsAndRefuses) {
    test::TempDir dir;
    const std::string before = CurrentDirectory();
    const std::string sub = dir.Folder("sub");
    int error = 0;
    ASSERT_TRUE(ChangeCurrentDirectory(sub, error));
    char real[PATH_MAX];
    // The temporary directory may itself be reached through a link, so the comparison uses the
    // resolved path.
    ASSERT_NE(realpath(sub.c_str(), real), nullptr);
    EXPECT_EQ(CurrentDirectory(), real);
    EXPECT_FALSE(ChangeCurrentDirectory(dir.path() + "/missing", error));
    EXPECT_EQ(error, ENOENT);
    // A refused change leaves the process where the successful one put it.
    EXPECT_EQ(CurrentDirectory(), real);
    // Without this, later tests in the same process would start in the temporary folder.
    ASSERT_TRUE(ChangeCurrentDirectory(before, error));
}

TEST(ListFolder, SplitsFoldersFromFilesAndEntersLinkedFolders) {
    test::TempDir dir;
    dir.Folder("top/sub");
    dir.File("top/file.txt", 1);
    dir.File("top/.dotfile", 1);
    ASSERT_EQ(symlink("sub", (dir.path() + "/top/to-sub").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir.path() + "/top/broken").c_str()), 0);
    FolderListing listing;
    int error = 0;
    ASSERT_TRUE(ListFolder(dir.path() + "/top", listing, error));
    // The listing comes in no promised order, so both parts are sorted before they are compared.
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.files.begin(), listing.files.end());
    // The exact lists also show that "." and ".." are left out. "to-sub" counts as a folder
    // because its target is one; "broken" leads to nothing and so lands among the files.
    EXPECT_EQ(listing.folders, (std::vector<std::string>{"sub", "to-sub"}));
    EXPECT_EQ(listing.files, (std::vector<std::string>{".dotfile", "broken", "file.txt"}));
    EXPECT_FALSE(ListFolder(dir.path() + "/nope", listing, error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace kelvane
