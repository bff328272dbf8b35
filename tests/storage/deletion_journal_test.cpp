#include "storage/deletion_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::TempDir;

TEST(DeletionJournal, KeepsEveryByteOfEveryRecord) {
    const std::vector<TrashRecord> moved{
        {"/home/u/.local/share/Trash", "a.txt", "/data/a.txt"},
        {"/mnt/v/.Trash-1000", "tab\tnew\nline %41", "/mnt/v/dir/tab\tnew\nline %41"},
        {"/t", "bad\xff\xfe", "/x/bad\xff\xfe"},
        {"/t", "日本語 名前", "/x/日本語 名前"},
    };
    TempDir dir;
    const std::string path = dir.path() + "/state/kelvane/last-deletion";
    int error = 0;
    ASSERT_TRUE(SaveDeletionJournal(path, moved, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/state/kelvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<TrashRecord> read;
    ASSERT_TRUE(LoadDeletionJournal(path, read, error)) << error;
    EXPECT_EQ(read, moved);
    // Replaced whole by the next save, an empty one too.
    ASSERT_TRUE(SaveDeletionJournal(path, {}, error));
    ASSERT_TRUE(LoadDeletionJournal(path, read, error));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(test::FolderNames(dir.path() + "/state/kelvane"),
              (std::vector<std::string>{"last-deletion"}));
}

TEST(DeletionJournal, TextsThatAreNotAJournalAreRefused) {
    const std::vector<std::string> texts{
        "",
        "something else\n",
        "KELVANE last-deletion 1",  // cut before its newline
        "KELVANE last-deletion 1\n/t\tname\n",
        "KELVANE last-deletion 1\n/t\tname\t/p\textra\n",
        "KELVANE last-deletion 1\n/t\tname\t/p",
    };
    for (const auto& text : texts) {
        std::vector<TrashRecord> moved;
        EXPECT_FALSE(ParseDeletionJournal(text, moved)) << text;
    }
    TempDir dir;
    std::vector<TrashRecord> moved;
    int error = 0;
    EXPECT_FALSE(LoadDeletionJournal(dir.path() + "/none", moved, error));
    EXPECT_EQ(error, ENOENT);
    test::WriteBytes(dir.path() + "/bad", "not a journal\n");
    EXPECT_FALSE(LoadDeletionJournal(dir.path() + "/bad", moved, error));
    EXPECT_EQ(error, EINVAL);
}

TEST(DeletionJournal, PathFollowsXdgStateHomeOnlyWhenAbsolute) {
    struct Case {
        std::string state, home, expected;
    };
    const std::vector<Case> cases{
        {"/s", "/h", "/s/kelvane/last-deletion"},
        {"relative", "/h", "/h/.local/state/kelvane/last-deletion"},
        {"", "/h", "/h/.local/state/kelvane/last-deletion"},
        {"", "", ""},
        {"relative", "also-relative", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeletionJournalPath(c.state, c.home), c.expected) << c.state << " " << c.home;
    }
}

}  // namespace
}  // namespace kelvane
