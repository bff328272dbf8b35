// The trash of a second file system (a loop-mounted ext4 image, made as root): which of its
// trash folders takes an item, what is refused, and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/trash.h"
#include "tests/support/child_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loop_volume.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

using test::TempDir;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    pclose(pipe);
    return out;
}

class VolumeTrash : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        volume_ = test::MountedVolume::Ext4(8 * 1024, why);
        if (!volume_) {
            GTEST_SKIP() << why;
        }
        home_ = std::make_unique<TempDir>(test::ScratchBase());
        env_ = TrashEnvironment{home_->path() + "/data", "/nonexistent-home", 0};
        top_ = volume_->path();
    }

    std::string Make(const std::string& relative, const std::string& bytes) {
        const std::string path = top_ + "/" + relative;
        const auto slash = path.rfind('/');
        test::RunCommand("mkdir -p '" + path.substr(0, slash) + "'");
        test::WriteBytes(path, bytes);
        return path;
    }

    std::unique_ptr<test::MountedVolume> volume_;
    std::unique_ptr<TempDir> home_;
    TrashEnvironment env_;
    std::string top_;
};

// An item of another volume goes to that volume's .Trash-$uid (made 0700), its Path= relative
// to the volume's top, and trash-cli finds it there; nothing is copied to the home trash.
TEST_F(VolumeTrash, ItemGoesToItsVolumesOwnTrash) {
    const std::string path = Make("dir %/file name.txt", "volume bytes");
    FreedesktopTrash trash(env_);
    const TrashResult result = trash.MoveToTrash(path);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.record, (TrashRecord{top_ + "/.Trash-0", "file name.txt", path}));
    struct stat st {};
    ASSERT_EQ(lstat((top_ + "/.Trash-0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto items = test::ListTrash(top_ + "/.Trash-0");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].pathValue, "dir%20%25/file%20name.txt");
    EXPECT_EQ(test::ReadBytes(top_ + "/.Trash-0/files/file name.txt"), "volume bytes");
    EXPECT_FALSE(Exists(env_.xdgDataHome + "/Trash/files/file name.txt"));
    if (test::RunCommand("command -v trash-list >/dev/null") == 0) {
        const std::string listed =
            CommandOutput("env XDG_DATA_HOME='" + env_.xdgDataHome + "' trash-list 2>/dev/null");
        EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << listed;
    }
    // And back, from the relative record.
    const RestoreResult back = RestoreFromTrash(result.record);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(test::ReadBytes(path), "volume bytes");
    EXPECT_TRUE(test::ListTrash(top_ + "/.Trash-0").empty());
}

// Which trash folder of the volume takes the item, for each way $topdir/.Trash and
// $topdir/.Trash-$uid may be set up.
TEST_F(VolumeTrash, SharedOrOwnTrashFolderByTheRules) {
    struct Case {
        const char* label;
        const char* setup;     // shell commands run in the top directory
        const char* expected;  // the trash folder below the top, or nullptr: refused
    };
    const std::vector<Case> cases{
        {"sticky .Trash", "mkdir -m 1777 .Trash", ".Trash/0"},
        {".Trash without sticky bit", "mkdir -m 0777 .Trash", ".Trash-0"},
        {".Trash a link to a sticky folder", "mkdir -m 1777 real && ln -s real .Trash", ".Trash-0"},
        {".Trash-0 a link", "mkdir elsewhere && ln -s elsewhere .Trash-0", nullptr},
        {".Trash-0 another user's", "mkdir -m 0700 .Trash-0 && chown 65534 .Trash-0", nullptr},
        {".Trash-0 a file", "touch .Trash-0", nullptr},
        {".Trash-0 writable by others", "mkdir -m 0777 .Trash-0", nullptr},
        {".Trash-0 with another user's files/",
         "mkdir -m 0700 .Trash-0 .Trash-0/info && mkdir -m 0777 .Trash-0/files && "
         "chown 65534 .Trash-0/files",
         nullptr},
        {"own folder in .Trash writable by others",
         "mkdir -m 1777 .Trash && mkdir -m 0777 .Trash/0", ".Trash-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::RunCommand("cd '" + top_ + "' && rm -rf .Trash .Trash-0 real elsewhere item");
        ASSERT_EQ(test::RunCommand("cd '" + top_ + "' && " + c.setup), 0);
        const std::string item = Make("item", c.label);
        const TrashResult result = FreedesktopTrash(env_).MoveToTrash(item);
        EXPECT_EQ(result.ok, c.expected != nullptr) << result.error;
        if (c.expected != nullptr) {
            const std::string folder = top_ + "/" + c.expected;
            EXPECT_EQ(result.record.trashFolder, folder);
            EXPECT_EQ(test::ReadBytes(folder + "/files/item"), c.label);
            EXPECT_EQ(test::ListTrash(folder).size(), 1u);
        } else {
            EXPECT_FALSE(result.error.empty());
            EXPECT_EQ(test::ReadBytes(item), c.label);
            EXPECT_FALSE(Exists(top_ + "/elsewhere/files"));
        }
    }
}

// Nothing inside a volume trash (ours or another user's) is moved, nor the folders themselves.
TEST_F(VolumeTrash, VolumeTrashFoldersAndTheirItemsStay) {
    const std::vector<std::string> paths{
        Make(".Trash-0/files/ours", "1"),
        Make(".Trash-1000/files/deep/theirs", "2"),
        Make(".Trash/1000/info/x.trashinfo", "3"),
        top_ + "/.Trash-0",
        top_ + "/.Trash-1000/files",
    };
    FreedesktopTrash trash(env_);
    for (const auto& path : paths) {
        const TrashResult result = trash.MoveToTrash(path);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_TRUE(Exists(path)) << path;
    }
    EXPECT_TRUE(trash.MoveToTrash(Make("fine/.Trash-0-lookalike", "4")).ok);
}

// Putting an item back as an ordinary user, on a volume whose top folder anyone may write to
// (no sticky bit), so another user can rename the user's trash folder away and put something
// of their own in its place: the trash folder is reached and checked as a move checks it, and
// anything but the user's own, private trash is refused with the item staying where it is.
TEST_F(VolumeTrash, RestoreTakesOnlyFromTheUsersOwnTrashFolder) {
    const std::string user = std::to_string(test::kOrdinaryId);
    const std::string own = ".Trash-" + user;
    // A trash folder `folder` holding the item "item" (bytes `bytes`) with its info file, all
    // owned by `owner`, made as a move would leave it.
    const auto trashOf = [&](const std::string& folder, const std::string& owner,
                             const std::string& bytes) {
        return "mkdir -m 0700 -p " + folder + "/files " + folder + "/info && chmod 0700 " + folder +
               " && printf '[Trash Info]\nPath=item\nDeletionDate=2026-01-01T00:00:00\n' > " +
               folder + "/info/item.trashinfo && printf " + bytes + " > " + folder +
               "/files/item && chown -R " + owner + ":" + owner + " " + folder;
    };
    const std::string other = "65533";
    struct Case {
        std::string label;
        std::string setup;  // shell commands run in the top directory, as root
        bool restored;
    };
    const std::vector<Case> cases{
        {"the user's own trash", trashOf(own, user, "mine"), true},
        {"trash folder a link to another user's",
         trashOf(".Trash-evil", other, "evil") + " && ln -s .Trash-evil " + own, false},
        {"trash folder another user's", trashOf(own, other, "evil"), false},
        {"trash folder writable by others", trashOf(own, user, "mine") + " && chmod 0777 " + own,
         false},
        {"files/ another user's",
         trashOf(own, user, "mine") + " && chown -R " + other + " " + own +
             "/files && chmod 0777 " + own + "/files",
         false},
        {"shared .Trash a link",
         "mkdir -m 1777 real && " + trashOf("real/" + user, user, "mine") + " && ln -s real .Trash",
         false},
    };
    // The user reaches the volume through the test's folder that holds it.
    ASSERT_EQ(test::RunCommand("chmod 0777 '" + top_ + "' && chmod 0711 '" + top_ + "/..'"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::RunCommand("cd '" + top_ + "' && rm -rf .Trash .Trash-* real item");
        ASSERT_EQ(test::RunCommand("cd '" + top_ + "' && " + c.setup), 0);
        const bool shared = c.label.rfind("shared", 0) == 0;
        TrashRecord record{top_ + (shared ? "/.Trash/" + user : "/" + own), "item", top_ + "/item"};
        // What the move recorded of the item: undo puts back only that one.
        struct stat st {};
        ASSERT_EQ(stat((record.trashFolder + "/files/item").c_str(), &st), 0);
        record.identity = {st.st_dev, st.st_ino, 0, EntryType::File, false};
        record.identityKnown = true;
        const test::ChildEnd end =
            test::RunInChild(test::ChildOptions::OrdinaryUser(home_->path()), [&] {
                const RestoreResult result = RestoreFromTrash(record);
                EXPECT_EQ(result.ok, c.restored) << result.error;
                EXPECT_EQ(result.error.empty(), c.restored);
            });
        EXPECT_EQ(end, test::ChildEnd::Passed);
        if (c.restored) {
            EXPECT_EQ(test::ReadBytes(top_ + "/item"), "mine");
        } else {
            EXPECT_FALSE(Exists(top_ + "/item"));
        }
    }
}

// A full disk: the info file cannot be written, so the item stays, the failure is reported and
// no info file (empty or cut) is left behind.
TEST(FullDisk, NoInfoFileIsLeftAndTheItemStays) {
    std::string why;
    const auto volume = test::MountedVolume::Ext4(1024, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::string top = volume->path();
    // The home trash on the full disk, as in the case that was seen; its folders made first.
    const TrashEnvironment env{top + "/data", "/nonexistent-home", 0};
    ASSERT_EQ(test::RunCommand("mkdir -p '" + top + "/data/Trash/files' '" + top +
                               "/data/Trash/info' '" + top + "/tree'"),
              0);
    test::WriteBytes(top + "/tree/item", "kept");
    ASSERT_TRUE(test::FillFileSystem(top));

    const TrashResult result = FreedesktopTrash(env).MoveToTrash(top + "/tree/item");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(test::ReadBytes(top + "/tree/item"), "kept");
    EXPECT_TRUE(test::FolderNames(top + "/data/Trash/info").empty());
    EXPECT_TRUE(test::FolderNames(top + "/data/Trash/files").empty());
}

}  // namespace
}  // namespace kelvane
