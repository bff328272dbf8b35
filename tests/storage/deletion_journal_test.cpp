#include "storage/deletion_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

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

// What a record keeps of the item and its search root comes back whole; a journal of the first
// format is still read, its records without identity (never put back).
TEST(DeletionJournal, KeepsTheIdentityAndReadsTheFirstFormat) {
    TrashRecord folder("/t", "d", "/root/d");
    folder.identity = {66, 1234567890123, 0xfedcba9876543210ULL, EntryType::Directory, false};
    folder.digestKey = 0x0123456789abcdefULL;
    folder.identityKnown = true;
    folder.searchRoot = "/root";
    TrashRecord file("/t", "f", "/root/f");
    file.identity = {66, 7, 0, EntryType::File, true};
    file.identityKnown = true;
    file.searchRoot = "/root";
    const TrashRecord unknown("/t", "u", "/x/u");
    const std::vector<TrashRecord> written{folder, file, unknown};
    std::vector<TrashRecord> read;
    ASSERT_TRUE(ParseDeletionJournal(DeletionJournalText(written), read));
    ASSERT_EQ(read.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const TrashRecord& want = written[i];
        EXPECT_EQ(read[i], want);
        EXPECT_EQ(read[i].identity, want.identity);
        EXPECT_EQ(read[i].digestKey, want.digestKey);
        EXPECT_EQ(read[i].identityKnown, want.identityKnown);
        EXPECT_EQ(read[i].searchRoot, want.searchRoot);
    }
    ASSERT_TRUE(ParseDeletionJournal("KELVANE last-deletion 1\n/t\tname\t/p\n", read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], TrashRecord("/t", "name", "/p"));
    EXPECT_FALSE(read[0].identityKnown);
    for (const char* bad : {"KELVANE last-deletion 2\n/t\tn\t/p\t/r\t1\t2\t9\t0\t0\t0\n",
                            "KELVANE last-deletion 2\n/t\tn\t/p\t/r\t1\t2\t0\t0\t0\n",
                            "KELVANE last-deletion 2\n/t\tn\t/p\t/r\t-\t2\t0\t0\t0\t0\n"}) {
        EXPECT_FALSE(ParseDeletionJournal(bad, read)) << bad;
    }
}

// A second taker of the lock of deletions is refused at once while the first holds it.
TEST(DeletionJournal, OneLockHolderAtATime) {
    TempDir dir;
    const std::string journal = dir.path() + "/state/kelvane/last-deletion";
    int error = 0;
    OwnedFd first = LockDeletions(journal, error);
    ASSERT_TRUE(first.Valid()) << error;
    OwnedFd second = LockDeletions(journal, error);
    EXPECT_FALSE(second.Valid());
    EXPECT_EQ(error, EWOULDBLOCK);
    first = OwnedFd(-1);
    second = LockDeletions(journal, error);
    EXPECT_TRUE(second.Valid()) << error;
}

// A run that ended without finishing its journal written ahead: what it moved becomes the
// journal of the last deletion (what it said it moved, and a reserved item found in the trash:
// moved before it could say so), and only the info files it reserved for items that never
// moved are removed (a batch whose preparation was cut short too); another program's info file
// without item stays.
TEST(DeletionJournal, RecoveryKeepsWhatMovedAndDropsWhatWasReservedInVain) {
    const std::string scratch = test::ScratchBase();
    if (test::OnTmpfs(scratch)) {
        GTEST_SKIP() << "the build folder is on tmpfs, which keeps no trash";
    }
    TempDir home(scratch);
    TempDir tree(scratch);
    FreedesktopTrash trash(TrashEnvironment{home.path() + "/data", "/nonexistent", geteuid()});
    const std::string journal = home.path() + "/state/kelvane/last-deletion";
    std::vector<std::string> paths;
    for (const char* name : {"said", "unsaid", "never1", "never2"}) {
        paths.push_back(tree.File(name, 0));
    }
    DeletionJournalWriter ahead(journal);
    trash.WatchReservations([&ahead](const TrashRecord& r) { ahead.Reserving(r); });
    // A batch whose preparation the end of the run cut short: named as it was reserved only.
    FreedesktopTrash cut(TrashEnvironment{home.path() + "/data", "/nonexistent", geteuid()});
    cut.WatchReservations([&ahead](const TrashRecord& r) { ahead.Reserving(r); });
    cut.PrepareBatch({tree.File("cut short", 0)}, tree.path());
    trash.PrepareBatch(paths, tree.path());
    std::vector<TrashRecord> reserved = trash.PreparedRecords();
    ASSERT_EQ(reserved.size(), 4u);
    for (TrashRecord& record : reserved) {  // the identity each item must have, as a run gives it
        struct stat st {};
        ASSERT_EQ(lstat(record.originalPath.c_str(), &st), 0);
        record.identity = {st.st_dev, st.st_ino, 0, EntryType::File, true};
        record.identityKnown = true;
        record.searchRoot = tree.path();
    }
    ahead.Reserved(reserved);
    const TrashResult said = trash.MoveToTrash(paths[0]);
    ASSERT_TRUE(said.ok) << said.error;
    ahead.Moved(said.record);
    ASSERT_TRUE(trash.MoveToTrash(paths[1]).ok);  // the run ends before it says so
    ASSERT_EQ(ahead.Error(), 0);
    // The run's end: its reserved info files stay as a crash leaves them.
    const std::string trashFolder = reserved[0].trashFolder;
    test::WriteBytes(
        trashFolder + "/info/stranger.trashinfo",
        "[Trash Info]\nPath=" + tree.path() + "/never1\nDeletionDate=2020-01-01T00:00:00\n");
    ASSERT_TRUE(std::filesystem::exists(RunningJournalPath(journal)));

    const JournalRecovery recovery = RecoverDeletionJournal(journal);
    EXPECT_EQ(recovery.error, 0);
    EXPECT_EQ(recovery.moved, 2u);
    EXPECT_EQ(recovery.reservationsDropped, 3u);
    EXPECT_FALSE(std::filesystem::exists(RunningJournalPath(journal)));
    std::vector<TrashRecord> moved;
    int error = 0;
    ASSERT_TRUE(LoadDeletionJournal(journal, moved, error)) << error;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].originalPath, paths[0]);
    EXPECT_EQ(moved[1].originalPath, paths[1]);
    std::vector<std::string> infos;
    for (const auto& item : test::ListTrash(trashFolder)) {
        infos.push_back(item.name + (item.inFiles ? "" : " (no item)"));
    }
    EXPECT_EQ(infos, (std::vector<std::string>{"said", "stranger (no item)", "unsaid"}));
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        EXPECT_EQ(RestoreFromTrash(*it).error, "");
    }
}

// The undo of both programs: the last moved first; what stays keeps the order it moved in and
// becomes the journal.
TEST(DeletionJournal, UndoPutsBackLastFirstAndKeepsWhatStaysInItsOrder) {
    const std::string scratch = test::ScratchBase();
    if (test::OnTmpfs(scratch)) {
        GTEST_SKIP() << "the build folder is on tmpfs, which keeps no trash";
    }
    TempDir home(scratch);
    TempDir tree(scratch);
    FreedesktopTrash trash(TrashEnvironment{home.path() + "/data", "/nonexistent", geteuid()});
    const std::string journal = home.path() + "/state/kelvane/last-deletion";
    std::vector<TrashRecord> moved;
    for (const char* name : {"a", "b", "c", "d"}) {
        const std::string path = tree.File(name, 0);
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        TrashResult result = trash.MoveToTrash(path);
        ASSERT_TRUE(result.ok) << result.error;
        result.record.identity = {st.st_dev, st.st_ino, 0, EntryType::File, true};
        result.record.identityKnown = true;
        result.record.searchRoot = tree.path();
        moved.push_back(result.record);
    }
    tree.File("a", 3);  // their places are taken: they stay in the trash
    tree.File("c", 3);

    std::vector<std::size_t> tried;
    const UndoOutcome undo =
        UndoDeletion(moved, journal, true,
                     [&tried](std::size_t k, const RestoreResult&) { tried.push_back(k); });
    EXPECT_EQ(tried, (std::vector<std::size_t>{3, 2, 1, 0}));
    EXPECT_EQ(undo.restored, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(undo.stayed, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(undo.kept, (std::vector<TrashRecord>{moved[0], moved[2]}));
    EXPECT_TRUE(undo.saved);
    EXPECT_EQ(undo.error, 0);
    std::vector<TrashRecord> journaled;
    int error = 0;
    ASSERT_TRUE(LoadDeletionJournal(journal, journaled, error)) << error;
    EXPECT_EQ(journaled, undo.kept);
    EXPECT_TRUE(std::filesystem::exists(tree.path() + "/b"));
    EXPECT_TRUE(std::filesystem::exists(tree.path() + "/d"));
    EXPECT_EQ(test::ReadBytes(tree.path() + "/a").size(), 3u);

    // Without `save` the journal is left as it is.
    const UndoOutcome again = UndoDeletion(undo.kept, journal, false);
    EXPECT_EQ(again.stayed.size(), 2u);
    EXPECT_FALSE(again.saved);
    ASSERT_TRUE(LoadDeletionJournal(journal, journaled, error)) << error;
    EXPECT_EQ(journaled, undo.kept);
}

}  // namespace
}  // namespace kelvane
