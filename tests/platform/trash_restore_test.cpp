// Putting trashed items back: whole trees byte for byte, and the cases where an item must stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/trash.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Uses lstat, so a dangling link still counts as being there. Any lstat failure reads as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Every entry below `root`: its kind, mode and bytes (a link's target).
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keys are paths relative to `root`, each with a leading slash, such as "/top/a.bin". The map
    // sorts them, so two snapshots compare equal whatever order the folders were read in.
    std::map<std::string, std::string> entries;
    // By default the iterator does not descend into links to folders, so such a link is one entry
    // and what lies behind it is not listed under the link's name.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat st {};
        lstat(path.c_str(), &st);
        // st_mode holds the file type as well as the permission bits, so a file replaced by a
        // folder shows up as a difference just as a chmod does. A folder's value ends after the
        // colon.
        std::string value = std::to_string(st.st_mode) + ":";
        if (S_ISLNK(st.st_mode)) {
            value += fs::read_symlink(path).string();
        } else if (S_ISREG(st.st_mode)) {
            value += test::ReadBytes(path);
        }
        entries[path.substr(root.size())] = value;
    }
    return entries;
}

// Gives each test two scratch folders: home_ holds the trash and tree_ holds the items, so a
// Snapshot of the tree never includes the trash itself.
class Restore : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempDir>(test::ScratchBase());
        if (test::OnTmpfs(home_->path())) {
            // The skip returns from SetUp and the test body does not run, so tree_ and trash_ may
            // stay null here.
            GTEST_SKIP() << "the build folder is on tmpfs, which keeps no trash";
        }
        tree_ = std::make_unique<TempDir>(test::ScratchBase());
        trash_ = std::make_unique<FreedesktopTrash>(
            TrashEnvironment{home_->path() + "/data", "/nonexistent-home", geteuid()});
    }

    std::unique_ptr<TempDir> home_;
    std::unique_ptr<TempDir> tree_;
    std::unique_ptr<FreedesktopTrash> trash_;
};

TEST_F(Restore, TreesComeBackByteForByte) {
    const std::string root = tree_->path();
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once. The literal has 11 bytes, so 12 takes in its closing zero as well.
    test::WriteBytes(tree_->File("top/a.bin"), std::string("\0\1\2\xff binary", 12));
    test::WriteBytes(tree_->File("top/deep/er/b.txt"), "deep bytes");
    tree_->Folder("top/empty");
    // The target is relative to top/deep and names top/a.bin. Snapshot compares the link's text,
    // so a restore that rewrote or followed the link would fail.
    ASSERT_EQ(symlink("../a.bin", (root + "/top/deep/link").c_str()), 0);
    ASSERT_EQ(chmod((root + "/top/deep/er/b.txt").c_str(), 0640), 0);
    // The byte 0xff is not valid UTF-8 and a '%' starts an escape in the info file, so this name
    // must survive both.
    test::WriteBytes(tree_->File("bad\xff name %.txt"), "odd name");
    // Two items share the base name x.py, so they compete for one name in the trash and each
    // record must lead back to its own folder.
    tree_->File("same/x.py", 0);
    tree_->File("other/x.py", 0);
    const auto before = Snapshot(root);

    std::vector<TrashRecord> moved;
    for (const char* item : {"/top", "/bad\xff name %.txt", "/same/x.py", "/other/x.py"}) {
        const TrashResult result = trash_->MoveToTrash(root + item);
        ASSERT_TRUE(result.ok) << item << ": " << result.error;
        moved.push_back(result.record);
    }
    // Guards the final comparison: if the moves had changed nothing, equal snapshots would prove
    // nothing about the restore.
    ASSERT_NE(Snapshot(root), before);
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        const RestoreResult back = RestoreFromTrash(*it);
        EXPECT_TRUE(back.ok) << it->originalPath << ": " << back.error;
    }
    EXPECT_EQ(Snapshot(root), before);
    // A restore must clear both halves of an entry, the info file and the item under files/, so
    // the two are checked separately.
    EXPECT_TRUE(test::ListTrash(moved.front().trashFolder).empty());
    EXPECT_TRUE(test::FolderNames(moved.front().trashFolder + "/files").empty());
}

// An item whose place is taken, whose folder is gone or became a link, or that the trash no
// longer holds as recorded, stays where it is; nothing at the original place is touched.
TEST_F(Restore, RefusalsLeaveTheItemInTheTrash) {
    struct Case {
        const char* label;
        // Runs between the move and the restore. The record is const here, so these cases alter
        // only what is on disk.
        std::function<void(const std::string& path, const TrashRecord& record)> change;
        bool inTrashAfter;  // whether files/<name> is still there
    };
    const std::string root = tree_->path();
    const std::vector<Case> cases{
        {"place taken",
         [](const std::string& path, const TrashRecord&) { test::WriteBytes(path, "newcomer"); },
         true},
        {"folder gone",
         [](const std::string& path, const TrashRecord&) {
             fs::remove_all(fs::path(path).parent_path());
         },
         true},
        {"folder now a link",
         [&](const std::string& path, const TrashRecord&) {
             // After the rename and the link, the original path still resolves, but into
             // moved-away. A restore that followed the link would put the item there, and the
             // snapshot would show it.
             const fs::path folder = fs::path(path).parent_path();
             fs::rename(folder, root + "/moved-away");
             fs::create_directory_symlink(root + "/moved-away", folder);
         },
         true},
        {"info file gone",
         [](const std::string&, const TrashRecord& r) {
             fs::remove(r.trashFolder + "/info/" + r.nameInTrash + ".trashinfo");
         },
         true},
        {"info names another path",
         [](const std::string&, const TrashRecord& r) {
             // The new info file is well formed, so the refusal has to come from its path
             // differing from the one in the record.
             test::WriteBytes(
                 r.trashFolder + "/info/" + r.nameInTrash + ".trashinfo",
                 "[Trash Info]\nPath=/elsewhere/x\nDeletionDate=2020-01-01T00:00:00\n");
         },
         true},
        {"item gone from the trash",
         [](const std::string&, const TrashRecord& r) {
             fs::remove(r.trashFolder + "/files/" + r.nameInTrash);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the folder that the link case leaves behind; when there is none, remove_all does
        // nothing.
        fs::remove_all(root + "/moved-away");
        // The label doubles as the file name, so items left in the trash by earlier cases do not
        // share a name with this one.
        const std::string path = tree_->File(std::string("f/") + c.label, 3);
        const TrashResult result = trash_->MoveToTrash(path);
        ASSERT_TRUE(result.ok) << result.error;
        c.change(path, result.record);
        // Taken after the change, so that only what the restore itself does can make a difference.
        const auto before = Snapshot(root);
        const RestoreResult back = RestoreFromTrash(result.record);
        EXPECT_FALSE(back.ok);
        EXPECT_FALSE(back.error.empty());
        EXPECT_EQ(Snapshot(root), before);
        EXPECT_EQ(Exists(result.record.trashFolder + "/files/" + result.record.nameInTrash),
                  c.inTrashAfter);
        // In the link case f is a symbolic link. remove_all deletes the link and does not follow
        // it.
        fs::remove_all(root + "/f");
    }
    EXPECT_FALSE(Exists(root + "/moved-away/place taken"));
}

// Undo trusts nothing it did not make: an item whose entry in files/ is no longer the one that
// moved (a link put in its place, another file, a folder whose content changed), a record or
// info file that leads outside the search root, and a record without the item's identity (a
// journal of the first format, or one edited) all stay, each with its reason; the original
// place is never touched.
TEST_F(Restore, AnItemThatIsNotWhatMovedStays) {
    struct Case {
        const char* label;
        bool folder;
        // Gets a mutable copy of the record, so a case can alter the record, the trash, or both.
        std::function<void(TrashRecord& record, const std::string& inTrash)> change;
        RestoreRefusal refusal;
    };
    // The root sits one level below the tree, which leaves room for places that are outside the
    // root yet still covered by the snapshot.
    const std::string root = tree_->path() + "/root";
    const std::string outside = tree_->Folder("outside");
    const std::string secret = tree_->File("secret", 7);  // a file the user cannot read, say
    const auto writeInfo = [](const TrashRecord& r, const std::string& path) {
        test::WriteBytes(r.trashFolder + "/info/" + r.nameInTrash + ".trashinfo",
                         "[Trash Info]\nPath=" + path + "\nDeletionDate=2020-01-01T00:00:00\n");
    };
    const std::vector<Case> cases{
        {"a link to a file of the system", false,
         [&](TrashRecord&, const std::string& inTrash) {
             // Made beside it and renamed over it, so that it cannot take the freed inode.
             fs::create_symlink(secret, inTrash + ".new");
             fs::rename(inTrash + ".new", inTrash);
         },
         RestoreRefusal::OtherItem},
        {"another file", false,
         [](TrashRecord&, const std::string& inTrash) {
             // The same rename as above, but with a regular file, so the kind of entry matches and
             // only its identity differs.
             test::WriteBytes(inTrash + ".new", "other");
             fs::rename(inTrash + ".new", inTrash);
         },
         RestoreRefusal::OtherItem},
        {"a folder with new content", true,
         [](TrashRecord&, const std::string& inTrash) { test::WriteBytes(inTrash + "/new", ""); },
         RestoreRefusal::OtherItem},
        {"record and info file lead outside the root", false,
         [&](TrashRecord& r, const std::string&) {
             // Record and info file are changed together and agree, so a mismatch between them
             // cannot be the reason; only the search root rules the path out.
             r.originalPath = outside + "/x";
             writeInfo(r, r.originalPath);
         },
         RestoreRefusal::OutsideRoot},
        {"a '..' out of the root", false,
         [&](TrashRecord& r, const std::string&) {
             // As text this path begins with the root, so a plain prefix check would accept it,
             // though it resolves to outside/x. It is expected to be refused as a bad record, not
             // as outside the root.
             r.originalPath = root + "/../outside/x";
             writeInfo(r, r.originalPath);
         },
         RestoreRefusal::BadRecord},
        {"another inode recorded", false,
         [](TrashRecord& r, const std::string&) { r.identity.inode += 1; },
         RestoreRefusal::OtherItem},
        {"no identity recorded", false,
         [](TrashRecord& r, const std::string&) { r.identityKnown = false; },
         RestoreRefusal::NoIdentity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path =
            c.folder ? tree_->Folder("root/f/item") : tree_->File("root/f/item", 3);
        // Gives the folder content before the move, so the case that adds a file changes a folder
        // that was not empty.
        if (c.folder) {
            tree_->File("root/f/item/inside", 2);
        }
        const TrashResult result = trash_->MoveToTrash(path);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_TRUE(result.record.identityKnown);
        TrashRecord record = result.record;
        // Set by the test on its copy before the change runs; the cases that lead outside are
        // measured against this root.
        record.searchRoot = root;
        const std::string inTrash = record.trashFolder + "/files/" + record.nameInTrash;
        c.change(record, inTrash);
        // Covers the whole tree, not just the root, so an item wrongly put at outside/x would be
        // noticed.
        const auto before = Snapshot(tree_->path());
        const RestoreResult back = RestoreFromTrash(record);
        EXPECT_FALSE(back.ok);
        EXPECT_EQ(back.refusal, c.refusal) << back.error;
        EXPECT_FALSE(back.error.empty());
        EXPECT_EQ(Snapshot(tree_->path()), before);
        EXPECT_TRUE(Exists(inTrash));
        // Every case moves an item called "item", so its entry, its info file and the root are
        // cleared to give the next one a fresh start. The folder `outside` and the file `secret`
        // lie beside the root and remain.
        fs::remove_all(inTrash);
        fs::remove(record.trashFolder + "/info/" + record.nameInTrash + ".trashinfo");
        fs::remove_all(root);
    }
}

// An unchanged item comes back below its root, a folder with all it held.
TEST_F(Restore, AnUnchangedItemComesBackBelowItsRoot) {
    const std::string root = tree_->path() + "/root";
    // Only the inner folder is moved. Its parent root/a stays, which the restore needs, since a
    // missing parent folder is a reason to refuse.
    const std::string folder = tree_->Folder("root/a/folder");
    tree_->File("root/a/folder/deep/file", 4);
    const TrashResult result = trash_->MoveToTrash(folder);
    ASSERT_TRUE(result.ok) << result.error;
    TrashRecord record = result.record;
    record.searchRoot = root;
    const RestoreResult back = RestoreFromTrash(record);
    EXPECT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.refusal, RestoreRefusal::None);
    EXPECT_TRUE(Exists(folder + "/deep/file"));
}

}  // namespace
}  // namespace kelvane
