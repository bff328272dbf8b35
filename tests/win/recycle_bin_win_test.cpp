// The Recycle Bin through the shell, under wine (whose bin is the freedesktop trash of
// $XDG_DATA_HOME, set by the test's environment to a folder of the build): items go in one at
// a time and come back through the bin's own Restore command.
#include <gtest/gtest.h>
#include <io.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/trash.h"
#include "platform/win/recycle_bin_folder.h"
#include "platform/win/wide_path.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::TestPlace;

class RecycleBinWin : public testing::TestWithParam<TestPlace> {};

TEST_P(RecycleBinWin, MovesAFileAndAFolderAndPutsThemBack) {
    const TempDir dir(GetParam().base);
    const std::string file = dir.path() + "/消すファイル.txt";
    test::WriteBytes(file, "中身");
    const std::string folder = dir.path() + "/消すフォルダ";
    dir.File("消すフォルダ/中/奥", 5);

    RecycleBin bin;
    std::vector<TrashRecord> records;
    for (const std::string& item : {file, folder}) {
        SCOPED_TRACE(item);
        const TrashResult moved = bin.MoveToTrashBelow(item, dir.path());
        ASSERT_TRUE(moved.ok) << moved.error;
        EXPECT_FALSE(PathExists(item));
        EXPECT_EQ(moved.record.trashFolder, RecycleBin::kFolder);
        EXPECT_EQ(moved.record.originalPath, item);
        EXPECT_FALSE(moved.record.nameInTrash.empty());
        records.push_back(moved.record);
    }
    // Nothing of the program's own check is left beside the items.
    EXPECT_TRUE(test::FolderNames(dir.path()).empty());

    for (const TrashRecord& record : records) {
        const RestoreResult restored = RestoreFromTrash(record);
        EXPECT_TRUE(restored.ok) << restored.error;
    }
    EXPECT_EQ(test::ReadBytes(file), "中身");
    EXPECT_EQ(test::ReadBytes(folder + "/中/奥"), "xxxxx");
}

TEST_P(RecycleBinWin, RestoreWaitsWhileSomethingElseHoldsTheName) {
    const TempDir dir(GetParam().base);
    const std::string file = dir.path() + "/名前";
    test::WriteBytes(file, "trashed");
    RecycleBin bin;
    const TrashResult moved = bin.MoveToTrash(file);
    ASSERT_TRUE(moved.ok) << moved.error;
    test::WriteBytes(file, "newcomer");

    const RestoreResult refused = RestoreFromTrash(moved.record);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "元の場所に別の項目があります。");
    EXPECT_EQ(test::ReadBytes(file), "newcomer");

    std::filesystem::remove(test::ToPath(file));
    const RestoreResult restored = RestoreFromTrash(moved.record);
    EXPECT_TRUE(restored.ok) << restored.error;
    EXPECT_EQ(test::ReadBytes(file), "trashed");
    // Restored once: the bin holds it no more.
    std::filesystem::remove(test::ToPath(file));
    EXPECT_FALSE(RestoreFromTrash(moved.record).ok);
}

TEST_P(RecycleBinWin, RefusesWithoutTouchingTheBin) {
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("検索場所/下");
    RecycleBin bin;
    struct Case {
        std::string item;
        std::string searchRoot;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {root, root, "検索場所を含むフォルダはごみ箱に移しません。"},
        {dir.path() + "/検索場所", root, "検索場所を含むフォルダはごみ箱に移しません。"},
        {dir.path() + "/ない", "", "項目がありません。"},
        {"相対/パス", "", "ごみ箱に移せる項目のパスではありません。"},
        {"C:/", "", "ごみ箱に移せる項目のパスではありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TrashResult result = bin.MoveToTrashBelow(c.item, c.searchRoot);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.reason);
    }
    EXPECT_TRUE(PathExists(root));
    TrashRecord forged{RecycleBin::kFolder, "no such item", dir.path() + "/x"};
    forged.identityKnown = true;
    TrashRecord unknown = forged;
    unknown.identityKnown = false;
    TrashRecord outside = forged;
    outside.searchRoot = root;
    const std::vector<std::pair<TrashRecord, const char*>> records = {
        {forged, "ごみ箱にこの項目がありません。"},
        {unknown, "記録に項目の識別情報がないため、戻しません。"},
        {outside, "元の場所が検索場所の中にありません。"},
    };
    for (const auto& [record, reason] : records) {
        EXPECT_EQ(RestoreFromTrash(record).error, reason);
    }
}

// The bin's own listing of `record`'s item (its name in the bin and where it came from); an
// empty item when the bin does not list it.
win::BinItem Listed(const TrashRecord& record) {
    std::vector<win::BinItem> items;
    std::string reason;
    EXPECT_TRUE(win::ListRecycleBin(items, reason)) << reason;
    for (const win::BinItem& item : items) {
        if (item.parsingName == record.nameInTrash &&
            win::SamePath(item.originalPath, record.originalPath)) {
            return item;
        }
    }
    return {};
}

// Undo puts back only the item that went: a file replaced in the bin, or a folder whose
// contents changed there, stays in the bin with the reason; so does an item the move could not
// tell apart in the bin (its record says its name there is unknown), since no entry of the bin
// can be checked against it.
TEST_P(RecycleBinWin, AnItemChangedInTheBinStaysThere) {
    const TempDir dir(GetParam().base);
    enum class Change { Replaced, NewInside, Unnamed };
    struct Case {
        std::string name;
        Change change;
        const char* reason;
        RestoreRefusal refusal;
    };
    const std::vector<Case> cases = {
        {"入れ替え", Change::Replaced, "ごみ箱の項目が削除したときのものと違います。",
         RestoreRefusal::OtherItem},
        {"中身", Change::NewInside, "ごみ箱のフォルダの中身が削除したときと違います。",
         RestoreRefusal::OtherItem},
        {"名前なし", Change::Unnamed, "ごみ箱の中の項目の場所が分からないため、戻しません。",
         RestoreRefusal::NotInTrash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool folder = c.change == Change::NewInside;
        const std::string item = folder ? dir.Folder(c.name) : dir.File(c.name, 3);
        if (folder) {
            dir.File(c.name + "/中", 3);
        }
        RecycleBin bin;
        const TrashResult moved = bin.MoveToTrashBelow(item, dir.path());
        ASSERT_TRUE(moved.ok) << moved.error;
        ASSERT_TRUE(moved.record.identityKnown);
        // Windows names the "$R" entry; under wine it is the entry in files/ of the trash.
        const std::string inBin = Listed(moved.record).filePath;
        ASSERT_TRUE(PathExists(inBin)) << inBin;
        TrashRecord record = moved.record;
        switch (c.change) {
            case Change::Replaced:
                // Made beside it and renamed over it: the old entry still holds its file ID
                // while the new one gets its own (a file made after a removal may reuse it).
                test::WriteBytes(inBin + ".new", "別物");
                std::filesystem::rename(test::ToPath(inBin + ".new"), test::ToPath(inBin));
                break;
            case Change::NewInside:
                test::WriteBytes(inBin + "/新しい", "x");
                break;
            case Change::Unnamed:
                record.nameInTrash = RecycleBin::kNameUnknown;
                break;
        }

        const RestoreResult refused = RestoreFromTrash(record);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.error, c.reason);
        EXPECT_EQ(refused.refusal, c.refusal);
        EXPECT_FALSE(PathExists(item));
        EXPECT_TRUE(PathExists(inBin));
        EXPECT_EQ(Listed(moved.record).filePath, inBin);
    }
}

// Items that went from one place, by runs of their own, are each an item of the bin with a name
// of its own (wine's bin shows both by their original name), and each comes back as itself.
TEST_P(RecycleBinWin, ItemsFromOnePlaceComeBackAsThemselves) {
    const TempDir dir(GetParam().base);
    const std::string file = dir.path() + "/同じ名前";
    std::vector<TrashRecord> records;
    for (const char* content : {"一つ目", "二つ目"}) {
        test::WriteBytes(file, content);
        RecycleBin bin;
        const TrashResult moved = bin.MoveToTrashBelow(file, dir.path());
        ASSERT_TRUE(moved.ok) << moved.error;
        ASSERT_FALSE(moved.record.nameInTrash.empty());
        records.push_back(moved.record);
    }
    EXPECT_NE(records[0].nameInTrash, records[1].nameInTrash);

    // The first first: the bin must not hand over the other in its place.
    const RestoreResult first = RestoreFromTrash(records[0]);
    EXPECT_TRUE(first.ok) << first.error;
    EXPECT_EQ(test::ReadBytes(file), "一つ目");
    EXPECT_EQ(RestoreFromTrash(records[1]).refusal, RestoreRefusal::PlaceTaken);
    std::filesystem::remove(test::ToPath(file));
    const RestoreResult second = RestoreFromTrash(records[1]);
    EXPECT_TRUE(second.ok) << second.error;
    EXPECT_EQ(test::ReadBytes(file), "二つ目");
}

// One bin for a whole session, as the window keeps it: an item that went, came back and goes
// again is named in the bin again (wine gives it the same entry name as the first time), so the
// second undo puts it back too.
TEST_P(RecycleBinWin, AnItemThatCameBackGoesAndComesBackAgain) {
    const TempDir dir(GetParam().base);
    const std::string file = dir.path() + "/また";
    test::WriteBytes(file, "中身");
    RecycleBin bin;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const TrashResult moved = bin.MoveToTrashBelow(file, dir.path());
        ASSERT_TRUE(moved.ok) << moved.error;
        EXPECT_FALSE(moved.record.nameInTrash.empty());
        const RestoreResult restored = RestoreFromTrash(moved.record);
        EXPECT_TRUE(restored.ok) << restored.error;
        EXPECT_EQ(test::ReadBytes(file), "中身");
    }
}

// The entry held open and the path the shell is given must be the same entry at the moment of
// the move: a path that leads elsewhere (another file, as after a swap) moves nothing.
TEST_P(RecycleBinWin, MovesAHeldEntryOnlyWhereItsPathLeads) {
    const TempDir dir(GetParam().base);
    const std::string held = dir.File("持っている");
    const std::string other = dir.File("別のファイル");
    DWORD code = 0;
    const int parent = win::DescriptorOf(win::OpenEntry(dir.path(), code));
    ASSERT_GE(parent, 0) << code;
    RecycleBin bin;
    const TrashResult refused = bin.MoveEntryToTrash(parent, "持っている", other, dir.path());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "パスの途中にシンボリックリンクかファイルがあります。");
    EXPECT_TRUE(PathExists(held));
    EXPECT_TRUE(PathExists(other));

    const TrashResult moved = bin.MoveEntryToTrash(parent, "持っている", held, dir.path());
    EXPECT_TRUE(moved.ok) << moved.error;
    EXPECT_FALSE(PathExists(held));
    EXPECT_TRUE(PathExists(other));
    _close(parent);
}

INSTANTIATE_TEST_SUITE_P(Drives, RecycleBinWin, testing::ValuesIn(test::TestPlaces()),
                         test::PlaceName);

}  // namespace
}  // namespace kelvane
