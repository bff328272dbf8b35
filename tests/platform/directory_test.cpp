/*
 * Runs the real directory lister on folders built in a temporary directory and checks the entries,
 * kinds and error codes it gives. The two listing tests go through List, which opens a folder,
 * drains its reader with Next and only then asks Error, so a listing cut short by a failed read
 * can't pass for a complete one. The subfolder and open-failure tests call the lister directly,
 * because they need the parent reader or the errno of a refused open. JoinPath is checked on text
 * alone.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// A failed open is recorded but doesn't stop the test, so the reader is tested for null before
// each use and the result is then an empty vector. Callers assert the size before they index into
// it.
std::vector<DirEntry> List(const std::string& path, LinkAtPath link = LinkAtPath::Follow) {
    RealDirectoryLister lister;
    OpenedFolder opened = lister.Open(path, link);
    auto reader = std::move(opened.reader);
    EXPECT_NE(reader, nullptr) << ErrorText(opened.error);
    std::vector<DirEntry> entries;
    DirEntry entry;
    // The same entry object goes into each Next call, so push_back has to copy it before the next
    // round.
    while (reader && reader->Next(entry)) {
        entries.push_back(entry);
    }
    if (reader) {
        // Next returns false at the end of the folder and after a failure alike; Error tells the
        // two apart.
        EXPECT_EQ(reader->Error(), 0);
    }
    return entries;
}

TEST(RealDirectoryLister, DotEntriesFirstAndKinds) {
    test::TempDir dir;
    for (int i = 0; i < 50; ++i) {
        // The second argument is the size, so even numbers are empty and odd ones hold one byte:
        // f0 is empty, f1 is not.
        dir.File(std::string("f").append(std::to_string(i)), i % 2);
    }
    dir.Folder("sub");
    ASSERT_EQ(symlink("sub", (dir.path() + "/link-to-dir").c_str()), 0);
    ASSERT_EQ(symlink("missing", (dir.path() + "/broken").c_str()), 0);
    ASSERT_EQ(symlink("f0", (dir.path() + "/link-to-empty").c_str()), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    // The byte 0xff is never valid in UTF-8. The name must come back byte for byte, or the lookup
    // with at() below throws.
    dir.File("名前\xff", 0);

    const auto entries = List(dir.path());
    // Two dot entries, 50 numbered files, one folder, three links, one FIFO and the oddly named
    // file: 58 in all.
    ASSERT_EQ(entries.size(), 2u + 50 + 1 + 3 + 1 + 1);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");
    // Only the dot entries have a fixed place. The rest come in whatever order the file system
    // gives, so they are looked up by name.
    std::map<std::string, DirEntry> byName;
    for (std::size_t i = 2; i < entries.size(); ++i) {
        EXPECT_NE(entries[i].name, ".");
        EXPECT_NE(entries[i].name, "..");
        byName[entries[i].name] = entries[i];
    }
    EXPECT_TRUE(byName.at("sub").isDirectory);
    EXPECT_TRUE(byName.at("f0").isEmptyFile);
    EXPECT_FALSE(byName.at("f1").isEmptyFile);
    EXPECT_TRUE(byName.at("名前\xff").isEmptyFile);
    // Links, FIFOs: non-empty files, never folders, whatever they point at.
    for (const char* name : {"link-to-dir", "broken", "link-to-empty", "fifo"}) {
        EXPECT_FALSE(byName.at(name).isDirectory) << name;
        EXPECT_FALSE(byName.at(name).isEmptyFile) << name;
    }
}

// Far more records than one read of the folder returns: every entry comes exactly once.
TEST(RealDirectoryLister, ALargeFolderIsReadWhole) {
    test::TempDir dir;
    // With the padding each name has 41 to 44 bytes, so 3000 of them come to more than 120,000
    // bytes of names alone.
    const std::string padding(40, 'x');
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) {
        dir.File(std::to_string(i).append(padding), i % 3 == 0 ? 0 : 1);
    }
    const auto entries = List(dir.path());
    ASSERT_EQ(entries.size(), 2u + kFiles);
    EXPECT_EQ(entries[0].name, ".");
    EXPECT_EQ(entries[1].name, "..");
    std::map<std::string, bool> seen;  // name -> empty
    for (std::size_t i = 2; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i].isDirectory);
        // emplace reports false for a name already seen, so a repeated entry fails here. Together
        // with the exact count above and the lookup of each name below, nothing can be lost or
        // doubled.
        EXPECT_TRUE(seen.emplace(entries[i].name, entries[i].isEmptyFile).second)
            << entries[i].name;
    }
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(seen.at(std::to_string(i).append(padding)), i % 3 == 0);
    }
}

// The entry claims to be a folder whatever the name stands for on disk, so for "link" and "gone"
// the refusal has to come from the open itself.
DirEntry Named(const char* name) {
    DirEntry entry;
    entry.name = name;
    entry.isDirectory = true;
    entry.type = EntryType::Directory;
    return entry;
}

// A subfolder is opened by its name in the folder being listed, never through a link, and
// still when the folder's path has changed since it was opened.
TEST(RealDirectoryLister, SubfoldersOpenThroughTheirParent) {
    test::TempDir dir;
    dir.File("a/sub/x", 1);
    ASSERT_EQ(symlink("sub", (dir.path() + "/a/link").c_str()), 0);
    RealDirectoryLister lister;
    OpenedFolder opened = lister.Open(dir.path() + "/a", LinkAtPath::Refuse);
    auto parent = std::move(opened.reader);
    ASSERT_NE(parent, nullptr) << ErrorText(opened.error);
    int error = 0;
    // From here on the path under /a leads nowhere. Opening "sub" can succeed only relative to the
    // parent reader, although the old path is still passed along.
    ASSERT_EQ(rename((dir.path() + "/a").c_str(), (dir.path() + "/moved").c_str()), 0);

    auto sub = lister.OpenSubfolder(*parent, Named("sub"), dir.path() + "/a/sub", error);
    ASSERT_NE(sub, nullptr) << ErrorText(error);
    DirEntry entry;
    std::vector<std::string> names;
    while (sub->Next(entry)) {
        names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "x"}));

    EXPECT_EQ(lister.OpenSubfolder(*parent, Named("link"), dir.path() + "/a/link", error), nullptr);
    // The link points at "sub", which exists, so following it would have given a reader. Either
    // errno is accepted as the refusal.
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << ErrorText(error);
    EXPECT_EQ(lister.OpenSubfolder(*parent, Named("gone"), dir.path() + "/a/gone", error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST(RealDirectoryLister, OpenFailures) {
    test::TempDir dir;
    dir.Folder("real");
    ASSERT_EQ(symlink("real", (dir.path() + "/link").c_str()), 0);
    RealDirectoryLister lister;
    OpenedFolder missing = lister.Open(dir.path() + "/missing", LinkAtPath::Follow);
    EXPECT_EQ(missing.reader, nullptr);
    EXPECT_EQ(missing.error, ENOENT);
    // A link is entered only when it is the search root.
    EXPECT_EQ(lister.Open(dir.path() + "/link", LinkAtPath::Refuse).reader, nullptr);
    // Same path as the line above; only the LinkAtPath value decides.
    EXPECT_NE(lister.Open(dir.path() + "/link", LinkAtPath::Follow).reader, nullptr);
    OpenedFolder file = lister.Open(dir.File("file", 1), LinkAtPath::Follow);
    EXPECT_EQ(file.reader, nullptr);
    EXPECT_EQ(file.error, ENOTDIR);
}

TEST(JoinPath, NoDoubledSeparator) {
    EXPECT_EQ(JoinPath("/", "etc"), "/etc");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
}

}  // namespace
}  // namespace kelvane
