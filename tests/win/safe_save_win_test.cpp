// Safe saves on Windows: a new file, a replaced file, and a failure at each step leaving the
// old file whole and no temporary file behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::TestPlace;

class SafeSaveWin : public testing::TestWithParam<TestPlace> {};

// The first text ends in CR LF and must come back byte for byte. The second is shorter, 3 bytes
// after 11, so a leftover tail of the old content would show. The folder listing proves that no
// temporary file stays beside the result.
TEST_P(SafeSaveWin, MakesAndReplacesFilesWithJapaneseNames) {
    const TempDir dir(GetParam().base);
    const std::string path = dir.path() + "/設定.ini";
    int error = 0;
    ASSERT_TRUE(ReplaceFile(path, "一回目\r\n", error)) << FileErrorText(error);
    EXPECT_EQ(test::ReadBytes(path), "一回目\r\n");
    ASSERT_TRUE(ReplaceFile(path, "二", error)) << FileErrorText(error);
    EXPECT_EQ(test::ReadBytes(path), "二");
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"設定.ini"});
}

TEST_P(SafeSaveWin, AFailingStepLeavesTheOldFileWholeAndNoTemporaryFile) {
    struct Case {
        const char* label;
        int step;  // 0 write, 1 flush, 2 close, 3 rename
    };
    // A new folder for each step, so a file left by one failure cannot be blamed on another.
    for (const Case c : {Case{"write", 0}, Case{"flush", 1}, Case{"close", 2}, Case{"rename", 3}}) {
        SCOPED_TRACE(c.label);
        const TempDir dir(GetParam().base);
        const std::string path = dir.path() + "/規則.cfg";
        test::WriteBytes(path, "old bytes");
        // Starts as the real calls and has one of them replaced below, so the steps before the
        // failing one really happen on disk.
        FileWriteCalls calls = FileWriteCalls::Real();
        const FileWriteCalls real = FileWriteCalls::Real();
        if (c.step == 0) {
            // The fakes fail as the C calls do, with -1 and errno set.
            calls.write = [](int, const void*, std::size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            };
        } else if (c.step == 1) {
            calls.fsync = [](int) {
                errno = EIO;
                return -1;
            };
        } else if (c.step == 2) {
            // The descriptor is really closed before the failure is reported. Otherwise it would
            // stay open, and Windows may refuse to remove a file that is still open.
            calls.close = [real](int fd) {
                real.close(fd);
                errno = EIO;
                return -1;
            };
        } else {
            // The latest failure of the four: the new content is already written and closed, and
            // just the step that puts it in place is refused.
            calls.rename = [](int, const char*, const char*) {
                errno = EACCES;
                return -1;
            };
        }
        int error = 0;
        // The new text is 30 bytes against 9, so a partial overwrite of the old file could not
        // pass the comparison below.
        EXPECT_FALSE(ReplaceFile(path, "new bytes, longer than the old", error, calls));
        // Any nonzero code will do here; the test does not require the errno of the fake.
        EXPECT_NE(error, 0);
        EXPECT_EQ(test::ReadBytes(path), "old bytes");
        EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"規則.cfg"});
    }
}

TEST_P(SafeSaveWin, RefusesAFolderAndAMissingFolder) {
    const TempDir dir(GetParam().base);
    dir.Folder("フォルダ");
    int error = 0;
    // A folder already holds the target name. It must be refused with EISDIR and still be there at
    // the end.
    EXPECT_FALSE(ReplaceFile(dir.path() + "/フォルダ", "x", error));
    EXPECT_EQ(error, EISDIR);
    // Saving does not make the missing parent folder, unlike MakeFolders.
    EXPECT_FALSE(ReplaceFile(dir.path() + "/ない/file", "x", error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(test::FolderNames(dir.path()), std::vector<std::string>{"フォルダ"});
}

TEST_P(SafeSaveWin, ReadsBackWhatItSavedAndTellsFoldersApart) {
    const TempDir dir(GetParam().base);
    const std::string path = dir.path() + "/日本語.txt";
    int error = 0;
    // A size well beyond small buffers, so a save or read that stopped after one partial transfer
    // would give a wrong length.
    ASSERT_TRUE(ReplaceFile(path, std::string(200000, 'k'), error));
    std::string text;
    EXPECT_EQ(ReadWholeFile(path, text, error), ReadOutcome::Complete);
    EXPECT_EQ(text.size(), 200000U);
    EXPECT_EQ(ReadWholeFile(dir.path(), text, error), ReadOutcome::NotOpened);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(ReadWholeFile(dir.path() + "/ない", text, error), ReadOutcome::NotOpened);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(PathExists(path));
    EXPECT_TRUE(FolderWritable(dir.path()));
    // None of the three levels exists yet, so one call has to make them all.
    EXPECT_TRUE(MakeFolders(dir.path() + "/新/しい/フォルダ", error));
    EXPECT_TRUE(PathExists(dir.path() + "/新/しい/フォルダ"));
    // `path` is a file, so nothing can be made below it.
    EXPECT_FALSE(MakeFolders(path + "/下", error));
    EXPECT_EQ(error, ENOTDIR);
}

// Runs every SafeSaveWin test once for each place in TestPlaces, with PlaceName giving the suffix
// of the test's name.
INSTANTIATE_TEST_SUITE_P(Drives, SafeSaveWin, testing::ValuesIn(test::TestPlaces()),
                         test::PlaceName);

}  // namespace
}  // namespace kelvane
