#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

TEST(FolderOf, Paths) {
    EXPECT_EQ(FolderOf("/usr/bin/kelvane"), "/usr/bin");
    EXPECT_EQ(FolderOf("/kelvane"), "/");
    EXPECT_EQ(FolderOf("kelvane"), ".");
    EXPECT_EQ(FolderOf("a/b"), "a");
}

TEST(ReadFileChunks, OutcomesAndPieces) {
    test::TempDir dir;
    const std::string path = dir.path() + "/f";
    const std::string bytes(200000, 'r');
    test::WriteBytes(path, bytes);
    std::string got;
    int pieces = 0;
    int error = -1;
    EXPECT_EQ(ReadFileChunks(
                  path,
                  [&](std::string_view piece) {
                      got.append(piece);
                      ++pieces;
                      return true;
                  },
                  error),
              ReadOutcome::Complete);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, bytes);
    EXPECT_GT(pieces, 1);

    // Stopping early is no failure.
    pieces = 0;
    EXPECT_EQ(ReadFileChunks(
                  path,
                  [&](std::string_view) {
                      ++pieces;
                      return false;
                  },
                  error),
              ReadOutcome::Complete);
    EXPECT_EQ(pieces, 1);

    EXPECT_EQ(ReadWholeFile(dir.path() + "/missing", got, error), ReadOutcome::NotOpened);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ReadWholeFile("", got, error), ReadOutcome::NotOpened);
    // A folder opens but cannot be read.
    EXPECT_EQ(ReadWholeFile(dir.path(), got, error), ReadOutcome::FailedPart);
    EXPECT_EQ(error, EISDIR);
}

TEST(MakeFolders, MakesParentsAndRefusesFiles) {
    test::TempDir dir;
    int error = -1;
    const std::string deep = dir.path() + "/config/kelvane";
    ASSERT_TRUE(MakeFolders(deep, error));
    struct stat st {};
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeFolders(deep, error));  // already there
    EXPECT_TRUE(MakeFolders(deep + "/", error));

    test::WriteBytes(dir.path() + "/file", "x");
    EXPECT_FALSE(MakeFolders(dir.path() + "/file", error));
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(MakeFolders(dir.path() + "/file/sub", error));
    EXPECT_EQ(error, ENOTDIR);
}

TEST(PathFacts, ExistsAndWritable) {
    test::TempDir dir;
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(PathExists(dir.path() + "/none"));
    ASSERT_EQ(symlink("none", (dir.path() + "/dangling").c_str()), 0);
    EXPECT_TRUE(PathExists(dir.path() + "/dangling"));

    EXPECT_TRUE(FolderWritable(dir.path()));
    EXPECT_FALSE(FolderWritable(dir.path() + "/none"));
    test::WriteBytes(dir.path() + "/file", "x");
    EXPECT_FALSE(FolderWritable(dir.path() + "/file"));
    if (geteuid() != 0) {
        const std::string locked = dir.Folder("locked");
        ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
        EXPECT_FALSE(FolderWritable(locked));
    }
}

TEST(ProcessPaths, ProgramAndCurrentDirectory) {
    const std::string program = ProgramPath();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    EXPECT_EQ(program.substr(program.rfind('/') + 1), "platform_tests");
    const std::string current = CurrentDirectory();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.front(), '/');
}

}  // namespace
}  // namespace kelvane
