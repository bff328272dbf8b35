/*
 * Moves real files, folders and links to a test trash and checks what arrives there, what is left
 * behind and which failures are reported. The fixture makes a fresh tree for each test, while the
 * trash folder is shared, so TrashedFrom picks out the entries whose original path lies in that
 * tree. The main test creates items with awkward names, moves them all, checks their info entries
 * and then renames them back by hand, without the restore function. A last test, independent of
 * the trash, checks how PathKind classifies paths.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/path_kind.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TrashedItem;

// A file that cannot be opened reads as an empty string, so comparing with expected text that is
// not empty also proves the file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is written out before the
// next step. Parent folders are not created, and a failed write goes unreported here.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The trash entries whose original path lies in `folder`.
std::vector<TrashedItem> TrashedFrom(const std::string& folder) {
    std::vector<TrashedItem> found;
    for (auto& item : test::ListTrash()) {
        // The added slash keeps a sibling out: for folder /t/a, the path /t/a/x matches and
        // /t/ab/x does not. With position 0, rfind tests only the start of the string.
        if (item.path.rfind(folder + "/", 0) == 0) {
            found.push_back(std::move(item));
        }
    }
    return found;
}

// The result points into `items`, so the caller must keep that vector alive and unchanged while
// using it.
const TrashedItem* FindByPath(const std::vector<TrashedItem>& items, const std::string& path) {
    for (const auto& item : items) {
        if (item.path == path) {
            return &item;
        }
    }
    return nullptr;
}

// What the freedesktop.org trash asks of Path=: the original path, URI-escaped, so that it is
// plain ASCII without blanks and every '%' starts an escape.
bool ProperlyEscaped(const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // The casts to unsigned char matter here: where char is signed, bytes from 0x80 up would
        // be negative and could not be told from control characters.
        if (c >= 0x80 || c <= 0x20 || c == 0x7F) {
            return false;
        }
        // Two hex digits must follow. In "a%2" the '%' is at 1 and 1 + 2 reaches the size 3, so it
        // fails before reading past the end; "%25" passes.
        if (c == '%' &&
            (i + 2 >= value.size() || !std::isxdigit(static_cast<unsigned char>(value[i + 1])) ||
             !std::isxdigit(static_cast<unsigned char>(value[i + 2])))) {
            return false;
        }
    }
    return true;
}

class FreedesktopTrashTest : public ::testing::Test {
  protected:
    // The value returned by TestTrashHome is dropped here; the names test uses it as the folder
    // that holds files/. On a skip, tree_ stays null and the test body does not run.
    void SetUp() override {
        test::TestTrashHome();
        if (test::OnTmpfs(test::ScratchBase())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which the trash refuses";
        }
        tree_ = std::make_unique<TempDir>(test::ScratchBase());
    }

    std::unique_ptr<TempDir> tree_;
    FreedesktopTrash trash_;
};

struct Item {
    const char* label;
    std::string relative;  // below the tree
    enum Kind { File, Folder, Link } kind;
};

// Each kind of name must reach the trash under its own bytes and come back to where it was.
TEST_F(FreedesktopTrashTest, NamesOfEveryKindGoAndCanBeRestored) {
    // The awkward names aim at the escaping: left as it is, "%41%2F" would decode to "A/", and the
    // '%' in "100%.txt" is not followed by hex digits.
    const std::vector<Item> items{
        {"plain", "plain.txt", Item::File},
        {"blank", "with blank.txt", Item::File},
        {"percent", "100%.txt", Item::File},
        {"escape-lookalike", "%41%2F", Item::File},
        {"japanese", "日本語の名前.txt", Item::File},
        {"not-utf8", "bad\xff\xfe name", Item::File},
        {"folder", "フォルダ %x/inner", Item::Folder},
        {"broken-link", "dangling", Item::Link},
    };
    const std::string root = tree_->path();
    for (const auto& item : items) {
        const std::string path = root + "/" + item.relative;
        switch (item.kind) {
            case Item::File:
                WriteText(path, std::string("content of ") + item.label);
                break;
            case Item::Folder:
                tree_->Folder(item.relative);
                WriteText(path + "/f", item.label);
                break;
            case Item::Link:
                ASSERT_EQ(symlink("no-such-target", path.c_str()), 0);
                break;
        }
    }
    // Only the inner folder of the folder case is moved, so its parent is still there when the
    // item is renamed back.
    for (const auto& item : items) {
        const std::string path = root + "/" + item.relative;
        const TrashResult result = trash_.MoveToTrash(path);
        EXPECT_TRUE(result.ok) << item.label << ": " << result.error;
        EXPECT_FALSE(Exists(path)) << item.label;
    }

    const auto trashed = TrashedFrom(root);
    // With the counts equal and every path found below, no item can have been given a second
    // entry.
    ASSERT_EQ(trashed.size(), items.size());
    // regex_match must cover the whole value, so a time zone or fractions of a second after the
    // seconds would fail. Only the shape is checked, not whether the date is real.
    const std::regex date(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
    // The rename back out of this folder works only within one file system, so the test trash and
    // the scratch tree must share one.
    const std::string files = test::TestTrashHome() + "/files/";
    for (const auto& item : items) {
        SCOPED_TRACE(item.label);
        const std::string path = root + "/" + item.relative;
        const TrashedItem* entry = FindByPath(trashed, path);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->infoComplete);
        EXPECT_TRUE(entry->inFiles);
        EXPECT_TRUE(ProperlyEscaped(entry->pathValue)) << entry->pathValue;
        EXPECT_TRUE(std::regex_match(entry->date, date)) << entry->date;

        // Restore as a file manager does: move files/<name> back to the decoded path.
        ASSERT_EQ(std::rename((files + entry->name).c_str(), path.c_str()), 0);
        switch (item.kind) {
            case Item::File:
                EXPECT_EQ(ReadAll(path), std::string("content of ") + item.label);
                break;
            case Item::Folder:
                EXPECT_EQ(ReadAll(path + "/f"), item.label);
                break;
            case Item::Link: {
                // readlink adds no closing zero. The zeroed array and the size reduced by one
                // guarantee it.
                char target[64] = {};
                ASSERT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
                EXPECT_STREQ(target, "no-such-target");
                break;
            }
        }
    }
}

// A symbolic link to a folder goes to the trash as the link; the folder stays.
TEST_F(FreedesktopTrashTest, LinkToAFolderTrashesTheLinkOnly) {
    const std::string target = tree_->Folder("real");
    WriteText(target + "/keep.txt", "kept");
    const std::string link = tree_->path() + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const TrashResult result = trash_.MoveToTrash(link);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(Exists(link));
    EXPECT_EQ(ReadAll(target + "/keep.txt"), "kept");
    const auto trashed = TrashedFrom(tree_->path());
    // A single entry shows that the folder behind the link was not trashed along with it.
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].path, link);
}

// Two items of the same name get two entries, each with its own original path.
TEST_F(FreedesktopTrashTest, SameNameTwiceKeepsBoth) {
    const std::string a = tree_->File("a/same.txt", 1);
    const std::string b = tree_->File("b/same.txt", 2);
    ASSERT_TRUE(trash_.MoveToTrash(a).ok);
    ASSERT_TRUE(trash_.MoveToTrash(b).ok);
    const auto trashed = TrashedFrom(tree_->path());
    ASSERT_EQ(trashed.size(), 2u);
    // Both items would like to be same.txt in files/, so the second must take another name or it
    // would overwrite the first.
    EXPECT_NE(trashed[0].name, trashed[1].name);
    EXPECT_NE(FindByPath(trashed, a), nullptr);
    EXPECT_NE(FindByPath(trashed, b), nullptr);
}

TEST_F(FreedesktopTrashTest, MissingItemIsAReportedFailure) {
    const TrashResult result = trash_.MoveToTrash(tree_->path() + "/not-there");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    // An empty path must come back as a failure too, not as a crash or a move of the current
    // folder.
    EXPECT_FALSE(trash_.MoveToTrash("").ok);
}

// tmpfs keeps no trash: the item stays and the refusal comes back as a failure with a reason,
// never as a deletion for good.
TEST_F(FreedesktopTrashTest, TmpfsIsRefusedAndReported) {
    const std::string shm = "/dev/shm";
    // The folder must both be on tmpfs and be writable, since the test creates its own folder
    // there before trying the move.
    if (!test::OnTmpfs(shm) || access(shm.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no writable tmpfs at " << shm;
    }
    TempDir onTmpfs(shm);
    const std::string file = onTmpfs.File("refused.txt", 3);
    const TrashResult result = trash_.MoveToTrash(file);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(Exists(file));
    // A refusal must not leave an entry in the trash for an item that never moved.
    EXPECT_TRUE(TrashedFrom(onTmpfs.path()).empty());
}

TEST(PathKind, ProbesWithoutFollowingLinks) {
    TempDir dir;
    const std::string file = dir.File("f.txt", 1);
    const std::string folder = dir.Folder("d");
    // Following this link would report a directory, and following the broken one below would
    // report nothing; both must count as File because the link itself is what is probed.
    ASSERT_EQ(symlink(folder.c_str(), (dir.path() + "/to-dir").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir.path() + "/broken").c_str()), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    // Whatever exists and is not a directory counts as File, the fifo included. A trailing slash
    // gives Missing even for a real folder, where a bare lstat would succeed, so that result needs
    // a rule of its own.
    const std::vector<std::pair<std::string, PathIs>> cases{
        {file, PathIs::File},
        {folder, PathIs::Directory},
        {folder + "/", PathIs::Missing},  // a directory's plan path never probes
        {file + "/", PathIs::Missing},
        {dir.path() + "/to-dir", PathIs::File},
        {dir.path() + "/broken", PathIs::File},
        {dir.path() + "/fifo", PathIs::File},
        {dir.path() + "/nothing", PathIs::Missing},
        {"", PathIs::Missing},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(PathKind(path), kind) << path;
    }
}

}  // namespace
}  // namespace kelvane
