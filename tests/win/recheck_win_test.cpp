// The re-check before a move on Windows: what the search recorded (volume, file ID, kind,
// zero size, a folder's digest) against the entry reached from the held search root.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/entry_recheck.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::TestPlace;

// The identity the search records for the entry `name` of the folder `folder`.
EntryIdentity Recorded(const std::string& folder, const std::string& name) {
    // The folder is listed again here because the device, inode and type come from the listed
    // entry, not from a lookup by path.
    const RealDirectoryLister lister;
    int error = 0;
    auto reader = lister.Open(folder, LinkAtPath::Refuse).reader;
    // This is EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns an identity. The loop tests `reader` again for the same reason.
    EXPECT_NE(reader, nullptr);
    DirEntry entry;
    while (reader && reader->Next(entry)) {
        if (entry.name != name) {
            continue;
        }
        // The digest starts at 0 and stays so for anything but a folder.
        EntryIdentity identity{entry.device, entry.inode, 0, entry.type, entry.isEmptyFile};
        if (entry.isDirectory) {
            // The subfolder is opened through the reader that listed it, so the digest belongs to
            // the entry whose device and inode were just recorded.
            identity.digest =
                DigestFolder(lister,
                             lister.OpenSubfolder(*reader, entry, folder + "/" + name, error),
                             folder + "/" + name)
                    .digest;
        }
        return identity;
    }
    // Reached when the listing ends, or never began, without a match. The case is marked failed
    // and the caller goes on with an empty identity.
    ADD_FAILURE() << name << " not listed";
    return {};
}

struct RootIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Gives the pair that HeldSearchRoot is later asked to match. A root that cannot be opened gives
// zeros and fails nothing here.
RootIdentity RootOf(const std::string& path) {
    const RealDirectoryLister lister;
    auto reader = lister.Open(path, LinkAtPath::Follow).reader;
    return reader ? RootIdentity{reader->Device(), reader->Inode()} : RootIdentity{};
}

class RecheckWin : public testing::TestWithParam<TestPlace> {};

struct Case {
    const char* label;
    // Joined to the root with a slash. "フォルダ/空" has a folder on the way, while "空のフォルダ" lies
    // directly in the root.
    const char* item;  // below the root
    // Runs after the identities are recorded and before the root is held.
    std::function<void(const TempDir&)> change;
    const char* reason;  // empty: passes
};

TEST_P(RecheckWin, PassesTheUnchangedAndRefusesEachChangeWithItsReason) {
    namespace fs = std::filesystem;
    const std::vector<Case> cases = {
        {"unchanged file", "フォルダ/空", [](const TempDir&) {}, ""},
        {"unchanged folder", "空のフォルダ", [](const TempDir&) {}, ""},
        {"file replaced by another of the same name", "フォルダ/空",
         [](const TempDir& d) {
             // Made before the old one goes, so it cannot take the old file's number.
             const std::string other = d.File("フォルダ/別");
             // The rename lands on the old name, and both files were made without content, so the
             // file ID is what gives the replacement away.
             fs::rename(test::ToPath(other), test::ToPath(d.path() + "/フォルダ/空"));
         },
         "別のファイルです"},
        {"zero-size file written to", "フォルダ/空",
         [](const TempDir& d) { test::WriteBytes(d.path() + "/フォルダ/空", "x"); },
         "空ではありません"},
        {"empty folder got an entry", "空のフォルダ",
         [](const TempDir& d) { d.File("空のフォルダ/新しい"); }, "新しい項目があります"},
        {"file gone", "フォルダ/空",
         [](const TempDir& d) { fs::remove(test::ToPath(d.path() + "/フォルダ/空")); },
         "項目がありません"},
        {"folder on the way gone", "フォルダ/空",
         [](const TempDir& d) { fs::remove_all(test::ToPath(d.path() + "/フォルダ")); },
         "途中のフォルダがありません"},
        {"folder on the way became a file", "フォルダ/空",
         [](const TempDir& d) {
             // The folder goes first so that a file can take its name. The root is untouched, so
             // the refusal comes from the walk down to the item.
             fs::remove_all(test::ToPath(d.path() + "/フォルダ"));
             d.File("フォルダ");
         },
         "途中のフォルダがフォルダではなくなりました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh tree for each case, so one change cannot reach the next.
        const TempDir dir(GetParam().base);
        dir.File("フォルダ/空");
        dir.Folder("空のフォルダ");
        const std::string item = dir.path() + "/" + c.item;
        // The last slash splits the path: for "空のフォルダ" the folder is the root itself, for "フォルダ/空"
        // it is the root's subfolder.
        const std::string folder = item.substr(0, item.rfind('/'));
        // Both identities must be taken before the change, or the re-check would compare the
        // changed tree with itself.
        const EntryIdentity recorded = Recorded(folder, item.substr(item.rfind('/') + 1));
        const RootIdentity root = RootOf(dir.path());
        c.change(dir);
        const HeldSearchRoot held(dir.path(), root.device, root.inode);
        // The changes all happen below the root, so holding it must still succeed. A reason here
        // would make the item's result meaningless.
        ASSERT_EQ(held.Reason(), "");
        const RecheckResult result = held.Recheck(item, recorded);
        EXPECT_EQ(result.reason, c.reason);
        // The parent handle and the name are checked just for a pass, which is what the two
        // unchanged cases expect.
        if (result.Ok()) {
            EXPECT_TRUE(result.parent.Valid());
            EXPECT_EQ(result.name, item.substr(item.rfind('/') + 1));
        }
    }
}

TEST_P(RecheckWin, ARootReplacedSinceTheSearchIsRefusedWhole) {
    namespace fs = std::filesystem;
    const TempDir dir(GetParam().base);
    const std::string root = dir.Folder("ルート");
    dir.File("ルート/空");
    const RootIdentity identity = RootOf(root);
    const EntryIdentity recorded = Recorded(root, "空");
    // The old folder is renamed, not removed: it keeps its file ID, so the new folder at the same
    // path cannot be given that number.
    fs::rename(test::ToPath(root), test::ToPath(dir.path() + "/古いルート"));
    dir.File("ルート/空");
    const HeldSearchRoot held(root, identity.device, identity.inode);
    EXPECT_EQ(held.Reason(), "検索したフォルダが別のフォルダに変わりました");
    // An entry of the recorded name does exist at this path again, yet the re-check must fail
    // because the root did.
    EXPECT_FALSE(held.Recheck(root + "/空", recorded).Ok());
}

INSTANTIATE_TEST_SUITE_P(Drives, RecheckWin, testing::ValuesIn(test::TestPlaces()),
                         test::PlaceName);

}  // namespace
}  // namespace kelvane
