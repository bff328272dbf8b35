// Where the settings and rule files lie on Windows: beside the program when its folder takes
// files (as the program was first made), else in %APPDATA%/kelvane.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/win/wide_path.h"
#include "storage/deletion_journal.h"
#include "storage/settings.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;

TEST(SettingsPathsWin, BesideTheProgramElseInAppData) {
    const TempDir dir;
    const std::string programs = dir.Folder("プログラム");
    const std::string appData = dir.Folder("AppData/Roaming");
    const SettingsEnvironment env{appData, dir.path()};
    struct Case {
        const char* label;
        std::string program;
        std::string ini;
        std::string cfg;
    };
    const std::vector<Case> cases = {
        {"writable folder", programs + "/kelvane.exe", programs + "/kelvane.ini",
         programs + "/kelvane.cfg"},
        {"renamed program", programs + "/kelvane2.old.exe", programs + "/kelvane2.ini",
         programs + "/kelvane2.cfg"},
        {"folder that does not exist", dir.path() + "/ない/kelvane.exe",
         appData + "/kelvane/kelvane.ini", appData + "/kelvane/kelvane.cfg"},
        {"path unknown", "", appData + "/kelvane/kelvane.ini", appData + "/kelvane/kelvane.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SettingsPaths paths = DeriveSettingsPaths(c.program, env);
        EXPECT_EQ(paths.iniFilePath, c.ini);
        EXPECT_EQ(paths.defaultRuleFilePath, c.cfg);
    }
}

TEST(SettingsPathsWin, TheProcessEnvironmentIsAppDataAndTheProgramPathIsItsOwn) {
    const SettingsEnvironment env = ProcessSettingsEnvironment();
    EXPECT_EQ(env.xdgConfigHome, AppDataFolder());
    ASSERT_FALSE(env.xdgConfigHome.empty());
    EXPECT_EQ(env.xdgConfigHome[1], ':');
    const std::string program = ProgramPath();
    EXPECT_TRUE(program.ends_with("/storage_tests.exe")) << program;
    EXPECT_TRUE(PathExists(program));
    EXPECT_EQ(program.find('\\'), std::string::npos);
}

TEST(SettingsWin, SavedSettingsReadBackFromAJapaneseFolder) {
    const TempDir dir;
    const std::string ini = dir.Folder("設定フォルダ") + "/kelvane.ini";
    Settings settings;
    settings.ruleFilePath = dir.path() + "/規則.cfg";
    settings.searchRoot = "C:/検索/場所";
    settings.sPriority = 64;
    ASSERT_TRUE(SaveSettings(ini, settings));
    const Settings read = LoadSettings(ini, "unused", "unused");
    EXPECT_EQ(read.ruleFilePath, settings.ruleFilePath);
    EXPECT_EQ(read.searchRoot, settings.searchRoot);
    EXPECT_EQ(read.sPriority, 64);
    // A first save in the fallback folder makes the folder.
    const std::string fallback = dir.path() + "/AppData/Roaming/kelvane/kelvane.ini";
    ASSERT_TRUE(SaveSettings(fallback, settings));
    EXPECT_EQ(LoadSettings(fallback, "x", "y").searchRoot, settings.searchRoot);
}

// A second taker of the lock of deletions is refused at once while the first holds it.
TEST(DeletionJournalWin, OneLockHolderAtATime) {
    const TempDir dir;
    const std::string journal = dir.path() + "/状態/kelvane/last-deletion";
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

// The volume serial, file ID and kind a deletion run requires of the file at `path`.
EntryIdentity FileIdentityOf(const std::string& path) {
    DWORD code = 0;
    const win::Handle entry = win::OpenEntry(path, code);
    win::FileIdentity id;
    EXPECT_TRUE(entry.Valid() && win::IdentityOf(entry.Get(), id, code)) << code;
    return {id.volume, id.index, 0, EntryType::File, id.size == 0};
}

class DeletionJournalWin : public testing::TestWithParam<test::TestPlace> {};

// A run that ended without finishing its journal written ahead: what it said it moved, and an
// item of its batch that is in the bin and gone from its place (moved before the run could say
// so), become the journal of the last deletion, and undo puts both back; the item that never
// moved is left alone.
TEST_P(DeletionJournalWin, RecoveryTakesInWhatMovedAndUndoPutsItBack) {
    const TempDir home(GetParam().base);
    const TempDir tree(GetParam().base);
    const std::string root = tree.Folder("根");
    const std::string said = tree.File("根/言った", 1);
    const std::string unsaid = tree.File("根/言わなかった", 2);
    const std::string never = tree.File("根/動かなかった", 3);
    const std::string journal = home.path() + "/kelvane/last-deletion";
    {
        RecycleBin bin;
        DeletionJournalWriter ahead(journal);
        bin.PrepareBatch({said, unsaid, never}, root);
        std::vector<TrashRecord> reserved = bin.PreparedRecords();
        ASSERT_EQ(reserved.size(), 3u);
        for (TrashRecord& record : reserved) {  // as the run gives them
            record.identity = FileIdentityOf(record.originalPath);
            record.identityKnown = true;
            record.searchRoot = root;
        }
        ahead.Reserved(reserved);
        TrashResult moved = bin.MoveToTrashBelow(said, root);
        ASSERT_TRUE(moved.ok) << moved.error;
        moved.record.searchRoot = root;
        ahead.Moved(moved.record);
        ASSERT_TRUE(bin.MoveToTrashBelow(unsaid, root).ok);  // the run ends before it says so
        ASSERT_EQ(ahead.Error(), 0);
    }  // ended without Finish, as a process that was killed
    ASSERT_TRUE(PathExists(RunningJournalPath(journal)));

    const JournalRecovery recovery = RecoverDeletionJournal(journal);
    EXPECT_EQ(recovery.error, 0);
    EXPECT_EQ(recovery.moved, 2u);
    EXPECT_FALSE(PathExists(RunningJournalPath(journal)));
    std::vector<TrashRecord> moved;
    int error = 0;
    ASSERT_TRUE(LoadDeletionJournal(journal, moved, error)) << error;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].originalPath, said);
    EXPECT_EQ(moved[1].originalPath, unsaid);
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        EXPECT_EQ(RestoreFromTrash(*it).error, "");
    }
    EXPECT_EQ(test::ReadBytes(said), "x");
    EXPECT_EQ(test::ReadBytes(unsaid), "xx");
    EXPECT_EQ(test::ReadBytes(never), "xxx");
}

// An item the bin could not name when it moved is kept in the journal as it is, and undo leaves
// it in the bin with the reason, the journal still naming it for a later look.
TEST_P(DeletionJournalWin, AnItemTheBinCouldNotNameStaysInTheJournal) {
    const TempDir home(GetParam().base);
    const TempDir tree(GetParam().base);
    const std::string item = tree.File("名前のない", 1);
    const std::string journal = home.path() + "/kelvane/last-deletion";
    RecycleBin bin;
    TrashResult moved = bin.MoveToTrashBelow(item, tree.path());
    ASSERT_TRUE(moved.ok) << moved.error;
    moved.record.nameInTrash = RecycleBin::kNameUnknown;  // as the bin records such an item
    moved.record.searchRoot = tree.path();
    int error = 0;
    ASSERT_TRUE(SaveDeletionJournal(journal, {moved.record}, error)) << error;

    std::vector<TrashRecord> recorded;
    ASSERT_TRUE(LoadDeletionJournal(journal, recorded, error)) << error;
    std::vector<std::string> reasons;
    const UndoOutcome undo = UndoDeletion(
        recorded, journal, true,
        [&](std::size_t, const RestoreResult& result) { reasons.push_back(result.error); });
    EXPECT_TRUE(undo.restored.empty());
    EXPECT_EQ(undo.stayed, (std::vector<std::size_t>{0}));
    EXPECT_EQ(reasons,
              (std::vector<std::string>{"ごみ箱の中の項目の場所が分からないため、戻しません。"}));
    EXPECT_TRUE(undo.saved);
    EXPECT_FALSE(PathExists(item));
    ASSERT_TRUE(LoadDeletionJournal(journal, recorded, error)) << error;
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].nameInTrash, RecycleBin::kNameUnknown);
    EXPECT_EQ(recorded[0].originalPath, item);
    EXPECT_TRUE(recorded[0].identityKnown);
}

INSTANTIATE_TEST_SUITE_P(Drives, DeletionJournalWin, testing::ValuesIn(test::TestPlaces()),
                         test::PlaceName);

}  // namespace
}  // namespace kelvane
