// Paths as the folder chooser cleans them on Windows: the drive or share stays.
#include <gtest/gtest.h>

#include "platform/current_directory.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// Checks path cleaning as pure text, then moves the process's real current directory into a folder
// with a Japanese name and back. The cleaned form uses forward slashes and never climbs above the
// drive or share.
TEST(PathsWin, LexicalPathKeepsTheDriveOrShare) {
    struct Case {
        const char* base;
        const char* path;
        const char* clean;
    };
    for (const Case c : {
             Case{"C:/Users/u", "a/../b/", "C:/Users/u/b"},
             Case{"C:/Users/u", "D:\\データ\\.\\x", "D:/データ/x"},
             Case{"C:/a", "../../..", "C:/"},
             Case{"C:/", "", "C:/"},
             Case{"//server/share/a", "..\\..", "//server/share/"},
             Case{"Z:/tmp", "日本語//フォルダ/", "Z:/tmp/日本語/フォルダ"},
         }) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        EXPECT_EQ(LexicalPath(c.base, c.path), c.clean);
    }
    EXPECT_EQ(ParentPath("C:/a/b"), "C:/a");
    EXPECT_EQ(ParentPath("C:/a"), "C:/");
    EXPECT_EQ(ParentPath("C:/"), "C:/");
    EXPECT_EQ(ParentPath("//server/share/a"), "//server/share/");
    EXPECT_EQ(FolderOf("C:/a"), "C:/");
}

TEST(PathsWin, TheCurrentDirectoryTakesAJapaneseName) {
    const test::TempDir dir;
    const std::string folder = dir.Folder("日本語のフォルダ");
    const std::string before = CurrentDirectory();
    int error = 0;
    ASSERT_TRUE(ChangeCurrentDirectory(folder, error));
    EXPECT_EQ(CurrentDirectory(), folder);
    EXPECT_FALSE(ChangeCurrentDirectory(folder + "/ない", error));
    EXPECT_EQ(error, ENOENT);
    // The current directory belongs to the whole process, and Windows does not remove a folder
    // that is still current.
    ASSERT_TRUE(ChangeCurrentDirectory(before, error));
}

}  // namespace
}  // namespace kelvane
