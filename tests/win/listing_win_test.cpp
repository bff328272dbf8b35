// Listing real folders on both of wine's drives: "." and ".." first, names in any script
// whole, kinds, and each entry's file ID as the entry itself reports it.
#include <gtest/gtest.h>

#include <map>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/folder_listing.h"
#include "platform/win/wide_path.h"
#include "tests/support/temp_dir.h"
#include "tests/win/win_test_places.h"

namespace kelvane {
namespace {

using test::TempDir;
using test::TestPlace;

// Runs each test below once for every place TestPlaces() returns, in a temporary folder under that
// place's base, and compares what the lister reports with what the test has just created. The
// helpers open a folder with links refused, read it to its end into a vector, and fetch an entry's
// file ID by opening the entry itself, so that listed IDs are checked against a second source. The
// later tests take the same lister into a subfolder and through the folder digest, and check the
// chooser's listing.
class ListingWin : public testing::TestWithParam<TestPlace> {};

// The folder at `path`, a link there refused; the errno in `error` when it cannot be opened.
std::unique_ptr<DirectoryReader> OpenFolder(const RealDirectoryLister& lister,
                                            const std::string& path, int& error) {
    OpenedFolder opened = lister.Open(path, LinkAtPath::Refuse);
    // Set on every call, so a caller reusing one variable does not see the code of an earlier
    // open.
    error = opened.error;
    return std::move(opened.reader);
}

// Next() returning false ends the loop, and Error() must then be 0, so a listing cut short by a
// failure fails the test. If the folder does not open, that is recorded and the result is empty:
// callers check the size before indexing.
std::vector<DirEntry> ListAllEntries(const std::string& path) {
    const RealDirectoryLister lister;
    int error = 0;
    auto reader = OpenFolder(lister, path, error);
    EXPECT_NE(reader, nullptr) << path << ": " << ErrorText(error);
    std::vector<DirEntry> entries;
    DirEntry entry;
    while (reader && reader->Next(entry)) {
        entries.push_back(entry);
    }
    EXPECT_EQ(reader ? reader->Error() : 0, 0);
    return entries;
}

// IdentityOf runs only on a valid handle; a failure of either step is recorded with the path, and
// the caller carries on.
std::uint64_t FileIdOf(const std::string& path) {
    DWORD code = 0;
    const win::Handle handle = win::OpenEntry(path, code);
    win::FileIdentity identity;
    EXPECT_TRUE(handle.Valid() && win::IdentityOf(handle.Get(), identity, code)) << path;
    return identity.index;
}

TEST_P(ListingWin, DotEntriesFirstThenEveryNameWithItsKindAndFileId) {
    const TempDir dir(GetParam().base);
    dir.File("a");
    dir.File("日本語のファイル.txt", 3);
    dir.Folder("サブフォルダ");
    dir.File("한국어 name with blanks", 1);

    const std::vector<DirEntry> entries = ListAllEntries(dir.path());
    ASSERT_GE(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");

    struct Expected {
        EntryType type;
        bool empty;
        std::uint64_t size;
    };
    // A folder has size 0 here but is not "empty": that flag is expected for files only.
    const std::map<std::string, Expected> expected = {
        {"a", {EntryType::File, true, 0}},
        {"日本語のファイル.txt", {EntryType::File, false, 3}},
        {"サブフォルダ", {EntryType::Directory, false, 0}},
        {"한국어 name with blanks", {EntryType::File, false, 1}},
    };
    // Keyed by name, because the order after the two dot entries is not relied on.
    std::map<std::string, DirEntry> found;
    for (std::size_t i = 2; i < entries.size(); ++i) {
        found[entries[i].name] = entries[i];
    }
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(found.count(name), 1U);
        const DirEntry& entry = found[name];
        EXPECT_EQ(entry.type, want.type);
        EXPECT_EQ(entry.isDirectory, want.type == EntryType::Directory);
        EXPECT_EQ(entry.isEmptyFile, want.empty);
        EXPECT_EQ(entry.size, want.size);
        EXPECT_EQ(entry.inode, FileIdOf(dir.path() + "/" + name));
    }
}

TEST_P(ListingWin, SubfolderOpensFromItsParentAndAMissingFolderGivesEnoent) {
    const TempDir dir(GetParam().base);
    dir.File("サブ/中のファイル", 2);
    const RealDirectoryLister lister;
    int error = 0;
    auto root = OpenFolder(lister, dir.path(), error);
    ASSERT_NE(root, nullptr);
    DirEntry entry;
    DirEntry sub;
    while (root->Next(entry)) {
        if (entry.name == "サブ") {
            // Copied out, since the next Next() call reuses `entry`.
            sub = entry;
        }
    }
    ASSERT_EQ(sub.name, "サブ");
    auto reader = lister.OpenSubfolder(*root, sub, dir.path() + "/サブ", error);
    ASSERT_NE(reader, nullptr) << ErrorText(error);
    EXPECT_EQ(reader->Inode(), sub.inode);
    EXPECT_EQ(reader->Device(), root->Device());
    std::vector<std::string> names;
    while (reader->Next(entry)) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "中のファイル"}));

    EXPECT_EQ(OpenFolder(lister, dir.path() + "/ない", error), nullptr);
    EXPECT_EQ(error, ENOENT);
    // A path that exists but is a file must give ENOTDIR, not ENOENT as above.
    EXPECT_EQ(OpenFolder(lister, dir.path() + "/サブ/中のファイル", error), nullptr);
    EXPECT_EQ(error, ENOTDIR);
}

TEST_P(ListingWin, ChooserListingSplitsFoldersFromFiles) {
    const TempDir dir(GetParam().base);
    dir.Folder("フォルダ");
    dir.File("ファイル");
    FolderListing listing;
    int error = 0;
    ASSERT_TRUE(ListFolder(dir.path(), listing, error));
    // Comparing the whole vector also shows that "." and ".." are left out.
    EXPECT_EQ(listing.folders, std::vector<std::string>{"フォルダ"});
    EXPECT_EQ(listing.files, std::vector<std::string>{"ファイル"});
}

TEST_P(ListingWin, DigestChangesWithAnEntryBelow) {
    const TempDir dir(GetParam().base);
    dir.File("x/y/z", 1);
    const RealDirectoryLister lister;
    int error = 0;
    const DigestResult before =
        DigestFolder(lister, OpenFolder(lister, dir.path(), error), dir.path());
    const DigestResult again =
        DigestFolder(lister, OpenFolder(lister, dir.path(), error), dir.path());
    // The new file goes two levels down, so the top folder still lists only x: the digest can
    // change only if the walk descends.
    dir.File("x/y/新しい");
    const DigestResult after =
        DigestFolder(lister, OpenFolder(lister, dir.path(), error), dir.path());
    EXPECT_EQ(before.error, 0);
    EXPECT_EQ(before.digest, again.digest);
    EXPECT_NE(before.digest, after.digest);
}

INSTANTIATE_TEST_SUITE_P(Drives, ListingWin, testing::ValuesIn(test::TestPlaces()),
                         test::PlaceName);

}  // namespace
}  // namespace kelvane
