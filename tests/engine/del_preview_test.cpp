// The deletion preview: the rows that stay and the row that spares each, the targets with
// their sizes and trash, computed with the run's own planning.
#include "engine/del_preview.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "tests/support/plain_algorithms.h"
#include "tests/support/random_paths.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::PathMaker;
using test::TempDir;

// The first unticked path, in row order, that overlaps `t`: what must spare it.
std::string FirstOverlap(const std::string& t, const std::vector<std::string>& unticked) {
    for (const auto& u : unticked) {
        if (PathsOverlap(t, u)) {
            return u;
        }
    }
    return {};
}

std::vector<SparedPath> ByTicked(std::vector<SparedPath> spared) {
    std::sort(spared.begin(), spared.end(),
              [](const SparedPath& a, const SparedPath& b) { return a.ticked < b.ticked; });
    return spared;
}

// Naming the sparing rows changes nothing in the plan; fast and plain forms name the same row,
// the first unticked row that overlaps the spared one; every dropped path is named once.
TEST(SparedRows, FastAndPlainNameTheFirstOverlappingRow) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        PathMaker maker(seed);
        std::vector<std::string> ticked;
        std::vector<std::string> unticked;
        const int n = maker.Pick(seed % 10 == 0 ? 200 : 30);
        for (int i = 0; i < n; ++i) {
            (maker.Pick(3) == 0 ? unticked : ticked).push_back(maker.Next());
        }
        SortTickedPaths(ticked);
        std::vector<SparedPath> fastSpared;
        std::vector<SparedPath> plainSpared;
        const auto fast = DropOverlapping(ticked, unticked, {}, &fastSpared);
        const auto plain = test::DropOverlappingPlain(ticked, unticked, {}, &plainSpared);
        ASSERT_EQ(fast, DropOverlapping(ticked, unticked, {})) << "seed " << seed;
        ASSERT_EQ(plain, fast) << "seed " << seed;
        ASSERT_EQ(ByTicked(plainSpared), fastSpared) << "seed " << seed;
        ASSERT_EQ(fastSpared.size() + fast.size(), ticked.size()) << "seed " << seed;
        for (const auto& s : fastSpared) {
            ASSERT_EQ(s.sparedBy, FirstOverlap(s.ticked, unticked)) << "seed " << seed;
        }
    }
}

// The overlap cases of the planning, each with the row that must spare it (none: it moves).
TEST(SparedRows, OverlapCases) {
    const struct {
        const char* what;
        std::vector<std::string> ticked;
        std::vector<std::string> unticked;
        std::vector<SparedPath> spared;
    } cases[] = {
        {"a folder holding an unticked file",
         {"/r/d/", "/r/e/"},
         {"/r/d/keep.txt"},
         {{"/r/d/", "/r/d/keep.txt"}}},
        {"a file inside an unticked folder", {"/r/d/x.txt"}, {"/r/d/"}, {{"/r/d/x.txt", "/r/d/"}}},
        {"a sibling whose name begins with an unticked folder's", {"/r/ab.txt"}, {"/r/a/"}, {}},
        {"a file whose name begins with an unticked file's whole name",
         {"/r/ab.txt"},
         {"/r/a"},
         {{"/r/ab.txt", "/r/a"}}},
        {"bytes anywhere, not only at the start", {"/s/r/d/"}, {"/r/d/"}, {{"/s/r/d/", "/r/d/"}}},
        {"letter case counts", {"/r/d/x.txt"}, {"/r/D/"}, {}},
        {"several sparing rows: the first in row order",
         {"/r/d/"},
         {"/r/d/z.txt", "/r/d/a.txt"},
         {{"/r/d/", "/r/d/z.txt"}}},
        {"a folder nested in a spared folder is spared too",
         {"/r/d/", "/r/d/e/"},
         {"/r/d/e/keep"},
         {{"/r/d/", "/r/d/e/keep"}, {"/r/d/e/", "/r/d/e/keep"}}},
    };
    for (const auto& c : cases) {
        for (const bool plain : {false, true}) {
            std::vector<SparedPath> spared;
            PlanTargets(c.ticked, c.unticked, {}, &spared,
                        plain ? test::DropOverlappingPlain : DropOverlapping);
            EXPECT_EQ(ByTicked(spared), c.spared) << c.what << (plain ? " (plain)" : "");
        }
    }
}

// Row by row, the preview's rule: on random rows in any order (repeats, unticked rows, folders
// that hold a kept entry), PreviewSparedRows names exactly the ticked rows whose plan paths the
// preview lists as spared, each with the preview's sparing path.
TEST(SparedRows, ByRowAsThePreviewNamesThem) {
    const TempDir data;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        PathMaker maker(seed);
        const std::vector<DeleteCandidate> rows = maker.Rows(seed % 10 == 0 ? 120 : 30);
        TrashDestinations trash({data.path(), "/nonexistent-home", 0});
        const DeletionPreview preview = PreviewDeletion(rows, {}, trash);
        std::map<std::string, std::string> expected;
        for (const auto& s : preview.spared) {
            expected.emplace(s.path, s.sparedBy);  // the ticked one first, as listed
        }
        const std::vector<SparedRow> spared = PreviewSparedRows(rows);
        std::size_t next = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].Checked()) {
                continue;
            }
            const auto at = expected.find(PlanPath(rows[i]));
            if (at == expected.end()) {
                ASSERT_TRUE(next == spared.size() || spared[next].row != i) << "seed " << seed;
                continue;
            }
            ASSERT_LT(next, spared.size()) << "seed " << seed;
            ASSERT_EQ(spared[next].row, i) << "seed " << seed;
            ASSERT_EQ(SparedByText(rows, spared[next]), at->second) << "seed " << seed;
            ++next;
        }
        ASSERT_EQ(next, spared.size()) << "seed " << seed;
    }
}

struct PreviewTree : ::testing::Test {
    TempDir dir;
    TempDir data;
    ResultList rows;

    void SetUp() override {
        struct stat root {};
        ASSERT_EQ(stat(dir.path().c_str(), &root), 0);
        rows.SetSearchRoot({dir.path(), root.st_dev, root.st_ino, true});
    }
    // A row with the size the search would give it: a file's, or a folder's and everything
    // below it.
    void Row(bool ticked, const std::string& name, const std::string& folder, DeleteReason reason) {
        RowFacts facts;
        const std::string path = dir.path() + "/" + folder + name;
        if (name.empty()) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
                ++facts.entries;
                facts.bytes += e.is_regular_file() ? e.file_size() : 0;
            }
        } else {
            facts.bytes = std::filesystem::file_size(path);
        }
        rows.Append({{ticked, name, dir.path() + "/" + folder, reason, {}, facts}});
    }
    TrashEnvironment Environment() const { return {data.path(), "/nonexistent-home", 0}; }
};

// Targets in the run's order with their kind, size and trash; the spared row with the row
// that spares it; totals per reason and in all.
TEST_F(PreviewTree, TargetsSizesTrashAndTotals) {
    dir.File("old/a.log", 100);
    dir.File("old/sub/b.log", 20);
    dir.File("old/sub/c.tmp", 0);
    dir.File("keep/k.txt", 7);
    dir.File("keep/k.txt.bak", 5);
    dir.File("z.log", 3);
    Row(true, "", "old/", DeleteReason::ForcedTarget);
    Row(true, "a.log", "old/", DeleteReason::LoneFile);
    Row(true, "b.log", "old/sub/", DeleteReason::LoneFile);
    Row(true, "c.tmp", "old/sub/", DeleteReason::ZeroSizeFile);
    Row(false, "k.txt", "keep/", DeleteReason::LoneFile);
    Row(true, "k.txt.bak", "keep/", DeleteReason::LoneFile);
    Row(true, "", "keep/", DeleteReason::EmptyDirectory);
    Row(true, "z.log", "", DeleteReason::LoneFile);

    TrashDestinations trash(Environment());
    const DeletionPreview p = PreviewDeletion(rows.Rows(), rows.SearchRoot(), trash);
    std::vector<std::string> paths;
    for (const auto& t : p.targets) {
        paths.push_back(t.path);
    }
    ASSERT_EQ(paths, PlanRows(rows));
    ASSERT_EQ(paths, (std::vector<std::string>{dir.path() + "/old/", dir.path() + "/z.log"}));
    EXPECT_TRUE(p.targets[0].directory);
    EXPECT_EQ(p.targets[0].bytes, 120u);  // every file below it
    EXPECT_EQ(p.targets[0].entries, 5u);
    EXPECT_EQ(p.targets[0].reason, DeleteReason::ForcedTarget);
    EXPECT_FALSE(p.targets[1].directory);
    EXPECT_EQ(p.targets[1].bytes, 3u);
    for (const auto& t : p.targets) {
        EXPECT_EQ(t.trash.place, TrashPlace::Home) << t.trash.reason;
        EXPECT_EQ(t.trash.folder, data.path() + "/Trash");
    }
    ASSERT_EQ(p.spared.size(), 2u);
    EXPECT_EQ(p.spared[0].path, dir.path() + "/keep/");
    EXPECT_EQ(p.spared[0].sparedBy, dir.path() + "/keep/k.txt");
    EXPECT_EQ(p.spared[1].path, dir.path() + "/keep/k.txt.bak");
    EXPECT_EQ(p.spared[1].sparedBy, dir.path() + "/keep/k.txt");
    EXPECT_EQ(p.all.items, 2u);
    EXPECT_EQ(p.all.bytes, 123u);
    EXPECT_EQ(p.byReason[static_cast<int>(DeleteReason::ForcedTarget) - 1].bytes, 120u);
    EXPECT_EQ(p.byReason[static_cast<int>(DeleteReason::LoneFile) - 1].items, 1u);
    EXPECT_EQ(p.refused, 0u);
    // Nothing moved, and the home trash was not made.
    struct stat st {};
    EXPECT_EQ(stat((dir.path() + "/old/a.log").c_str(), &st), 0);
    EXPECT_NE(stat((data.path() + "/Trash").c_str(), &st), 0);

    const std::string text = PreviewText(p);
    EXPECT_NE(text.find("ごみ箱に移す項目: 2 個 (6 項目)、123 バイト"), std::string::npos) << text;
    EXPECT_NE(text.find("残す\t" + dir.path() + "/keep/\t残す: " + dir.path() + "/keep/k.txt"),
              std::string::npos)
        << text;
}

// The rows as the user sorted them do not matter: the sparing row is the first in the order
// Delete gives the rows (folder, then name), as kelvane-scan --plan --explain names it.
TEST_F(PreviewTree, SparingRowInDeleteOrder) {
    dir.File("d/z.txt", 1);
    dir.File("d/a.txt", 1);
    Row(false, "z.txt", "d/", DeleteReason::LoneFile);
    Row(true, "", "d/", DeleteReason::EmptyDirectory);
    Row(false, "a.txt", "d/", DeleteReason::LoneFile);
    TrashDestinations trash(Environment());
    const DeletionPreview p = PreviewDeletion(rows.Rows(), rows.SearchRoot(), trash);
    EXPECT_TRUE(p.targets.empty());
    ASSERT_EQ(p.spared.size(), 1u);
    EXPECT_EQ(p.spared[0].sparedBy, dir.path() + "/d/a.txt");
    EXPECT_EQ(p.spared[0].reason, DeleteReason::EmptyDirectory);
}

// A target on a file system that keeps no trash, and one the run refuses outright, are marked
// beforehand and left out of the totals.
TEST_F(PreviewTree, TargetsNoTrashTakesAreMarked) {
    const std::string mount = dir.Folder("mem");
    if (::mount("kelvane-preview", mount.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    }
    dir.File("mem/x.log", 9);
    dir.File("y.log", 4);
    Row(true, "x.log", "mem/", DeleteReason::LoneFile);
    Row(true, "y.log", "", DeleteReason::LoneFile);
    TrashDestinations trash(Environment());
    const DeletionPreview p = PreviewDeletion(rows.Rows(), rows.SearchRoot(), trash);
    ::umount2(mount.c_str(), MNT_DETACH);
    ASSERT_EQ(p.targets.size(), 2u);
    EXPECT_EQ(p.targets[0].trash.place, TrashPlace::None);
    EXPECT_NE(p.targets[0].trash.reason.find("tmpfs"), std::string::npos);
    EXPECT_EQ(p.targets[1].trash.place, TrashPlace::Home);
    EXPECT_EQ(p.refused, 1u);
    EXPECT_EQ(p.all.items, 1u);
    EXPECT_EQ(p.all.bytes, 4u);

    // A row outside the search root: refused by the run, so marked here.
    ResultList outside;
    outside.SetSearchRoot(rows.SearchRoot());
    outside.Append({{true, "y.log", data.path() + "/", DeleteReason::LoneFile}});
    const DeletionPreview q = PreviewDeletion(outside.Rows(), outside.SearchRoot(), trash);
    ASSERT_EQ(q.targets.size(), 1u);
    EXPECT_EQ(q.targets[0].trash.place, TrashPlace::None);
    EXPECT_EQ(q.targets[0].trash.reason, "検索したフォルダの下にありません");
}

}  // namespace
}  // namespace kelvane
