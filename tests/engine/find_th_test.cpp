#include "engine/find_th.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "engine/progress.h"
#include "tests/support/scripted_fs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace kelvane {
namespace {

using test::ScriptedFs;
using test::TestHost;

// Runs one search to its end with every event in its own step, and returns the rows in the
// order they were added.
struct SearchResult {
    std::vector<DeleteCandidate> walkOrder;
};

class Recorder : public ResultListObserver {
  public:
    explicit Recorder(ResultList& list) : list_(list) { list_.SetObserver(this); }
    std::vector<DeleteCandidate> added;
    void RowsAppended(std::size_t first) override {
        added.insert(added.end(), list_.Rows().begin() + static_cast<std::ptrdiff_t>(first),
                     list_.Rows().end());
    }

  private:
    ResultList& list_;
};

std::vector<DeleteCandidate> Search(TestHost& host, const DirectoryLister& fs,
                                    SearchOptions options = {std::chrono::milliseconds(0)}) {
    Recorder recorder(host.rows);
    FFind search(host, fs, {}, options);
    search.Start();
    search.WaitFor();
    host.rows.SetObserver(nullptr);
    return recorder.added;
}

DeleteCandidate Row(bool checked, std::string name, std::string folder, DeleteReason reason) {
    return DeleteCandidate{checked, std::move(name), std::move(folder), reason};
}

constexpr auto kEmpty = DeleteReason::EmptyDirectory;
constexpr auto kZero = DeleteReason::ZeroSizeFile;
constexpr auto kLone = DeleteReason::LoneFile;
constexpr auto kForced = DeleteReason::ForcedTarget;

TEST(Search, WorkedExample) {
    ScriptedFs fs("/WORK",
                  "A/ ; B/note.txt:10 ; C/x.txt:5 ; C/y.txt:7 ; D/empty.log:0 ; D/keep.txt:3 ;"
                  "old.bak:100 ; zero.dat:0");
    TestHost host;
    host.root = "/WORK";
    host.nodel = {"KEEP"};
    host.xdel = {".BAK"};
    const auto added = Search(host, fs);
    const std::vector<DeleteCandidate> expected{
        Row(true, "", "/WORK/A/", kEmpty),         Row(true, "note.txt", "/WORK/B/", kLone),
        Row(true, "", "/WORK/B/", kEmpty),         Row(true, "empty.log", "/WORK/D/", kZero),
        Row(false, "keep.txt", "/WORK/D/", kLone), Row(true, "old.bak", "/WORK/", kForced),
        Row(true, "zero.dat", "/WORK/", kZero),
    };
    EXPECT_EQ(added, expected);
    // The list ends sorted by folder, ascending: the ticked rows of /WORK/ come after the
    // rows of its subfolders, since the tick byte 0xFF sorts after every letter.
    ASSERT_EQ(host.rows.size(), 7u);
    EXPECT_EQ(host.rows[0].Folder(), "/WORK/A/");
    EXPECT_EQ(host.rows[3].Name(), "keep.txt");  // unticked before ticked in D
    EXPECT_EQ(host.rows[5].Name(), "old.bak");
    EXPECT_EQ(host.rows[6].Name(), "zero.dat");
    // Progress: total 8 (six entries and the dot entries), current runs up to 8, then 0.
    ASSERT_FALSE(host.progress.empty());
    int highest = 0;
    for (auto [total, current] : host.progress) {
        EXPECT_EQ(total, 8);
        highest = std::max(highest, current);
    }
    EXPECT_EQ(highest, 8);
    EXPECT_EQ(host.progress.back(), std::make_pair(8, 0));
    EXPECT_EQ(host.folderTexts.back(), "検索結果 7 件");
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.searchEnded, 1);
}

TEST(Search, BatchedHandOverGivesTheSameResult) {
    const std::string script =
        "A/ ; B/note.txt:10 ; C/x.txt:5 ; C/y.txt:7 ; D/empty.log:0 ; D/keep.txt:3 ;"
        "old.bak:100 ; zero.dat:0 ; E/F/G/h.txt:4 ; E/F/i:0";
    ScriptedFs fs("/WORK", script);
    TestHost one;
    TestHost batched;
    for (TestHost* host : {&one, &batched}) {
        host->root = "/WORK";
        host->nodel = {"KEEP"};
        host->xdel = {".BAK"};
    }
    const auto a = Search(one, fs);
    const auto b = Search(batched, fs, {std::chrono::hours(1)});
    EXPECT_EQ(a, b);
    EXPECT_EQ(one.rows.Rows(), batched.rows.Rows());
    EXPECT_EQ(one.folderTexts.back(), batched.folderTexts.back());
    EXPECT_EQ(one.progress.back(), batched.progress.back());
    EXPECT_LT(batched.progress.size(), one.progress.size());
}

struct Case {
    const char* name;
    const char* script;  // below /R
    RuleList nodel, xdel;
    std::vector<DeleteCandidate> rows;  // in walk order
};

class SearchCases : public ::testing::TestWithParam<Case> {};

TEST_P(SearchCases, ListsTheseRows) {
    const Case& c = GetParam();
    ScriptedFs fs("/R", c.script);
    TestHost host;
    host.root = "/R";
    host.nodel = c.nodel;
    host.xdel = c.xdel;
    EXPECT_EQ(Search(host, fs), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SearchCases,
    ::testing::Values(
        Case{"OnlyDots", "A/", {}, {}, {Row(true, "", "/R/A/", kEmpty)}},
        Case{"TwoFilesStay", "A/x:1 ; A/y:2", {}, {}, {}},
        Case{"NodelLoneFile", "A/x:1", {"X"}, {}, {Row(false, "x", "/R/A/", kLone)}},
        // The lone file is listed wherever the listing returns it, after the folder's other
        // rows: the rows do not depend on the listing's order.
        Case{"LoneFileFirst",
             "A/a.txt:1 ; A/b.tmp:0",
             {},
             {},
             {Row(true, "b.tmp", "/R/A/", kZero), Row(true, "a.txt", "/R/A/", kLone),
              Row(true, "", "/R/A/", kEmpty)}},
        Case{"LoneFileFirstEmpty",
             "A/b.tmp:0 ; A/a.txt:1",
             {},
             {},
             {Row(true, "b.tmp", "/R/A/", kZero), Row(true, "a.txt", "/R/A/", kLone),
              Row(true, "", "/R/A/", kEmpty)}},
        // A hidden entry is content that stays: its folder is neither empty nor holds a
        // lone file, whichever entry comes last.
        Case{"HiddenLastEntryKeepsTheFolder", "A/a.txt:1 ; A/.hidden:5", {}, {}, {}},
        Case{"HiddenFirstEntryKeepsTheFolder", "A/.hidden:0 ; A/a.txt:1", {}, {}, {}},
        Case{"HiddenEntryKeepsEveryFolderAbove", "A/B/C/.keep:0", {}, {}, {}},
        Case{"HiddenFolderBesideEmptyFolders",
             "A/.git/x:1 ; A/e1/ ; A/e2/z:0",
             {},
             {},
             {Row(true, "", "/R/A/e1/", kEmpty), Row(true, "z", "/R/A/e2/", kZero),
              Row(true, "", "/R/A/e2/", kEmpty)}},
        Case{"HiddenNamesMatchNoRule", "A/.old/ ; A/.old.tmp:0", {}, {"OLD"}, {}},
        Case{"XdelFolderNotWalked",
             "OLD/x:1 ; OLD/y:0 ; OLD/z/",
             {},
             {"OLD"},
             {Row(true, "", "/R/OLD/", kForced)}},
        Case{"XdelEmptyFile",
             "A/x.tmp:0 ; A/k:1 ; A/l:1",
             {},
             {".TMP"},
             {Row(true, "x.tmp", "/R/A/", kForced)}},
        Case{"NodelEmptyFile",
             "A/x.tmp:0 ; A/k:1",
             {".TMP"},
             {},
             {Row(false, "x.tmp", "/R/A/", kZero)}},
        Case{"BothRulesMeanNodel",
             "A/x.tmp:0 ; A/k:1",
             {"X"},
             {".TMP"},
             {Row(false, "x.tmp", "/R/A/", kZero)}},
        Case{"DotFolderOnly", "A/.git/", {}, {}, {}},
        Case{"Chain",
             "A/B/C/f.txt:1",
             {},
             {},
             {Row(true, "f.txt", "/R/A/B/C/", kLone), Row(true, "", "/R/A/B/C/", kEmpty),
              Row(true, "", "/R/A/B/", kEmpty), Row(true, "", "/R/A/", kEmpty)}},
        Case{"NodelFolderWalkedUnticked",
             "KEEP/a/ ; KEEP/b:1 ; KEEP/c:1",
             {"KEEP"},
             {},
             {Row(false, "", "/R/KEEP/a/", kEmpty)}},
        Case{"LinkIsANonEmptyFile",
             "A/l:link",
             {},
             {},
             {Row(true, "l", "/R/A/", kLone), Row(true, "", "/R/A/", kEmpty)}},
        // A folder that cannot be read is never listed and keeps its parents from being
        // listed; rows found before a failure part way stay.
        Case{"UnreadableFolderStays", "A/B/!", {}, {}, {}},
        Case{"FailedReadKeepsEarlierRows", "A/e:0 ; A/~", {}, {}, {Row(true, "e", "/R/A/", kZero)}},
        Case{"UnreadableSiblingKeepsParent",
             "P/ok/ ; P/bad/!",
             {},
             {},
             {Row(true, "", "/R/P/ok/", kEmpty)}}),
    [](const auto& p) { return std::string(p.param.name); });

// Two entries of one folder in either listing order give the same rows, so every entry below
// a listed folder is a row of its own (or inside a forced folder's row), and what a NODEL rule
// matches is never inside a ticked folder row.
TEST(Search, RowsDoNotDependOnTheListingOrder) {
    struct Pair {
        const char* what;
        const char* first;
        const char* second;
        RuleList nodel;
        RuleList xdel;
        std::vector<DeleteCandidate> rows;
    };
    const std::vector<Pair> pairs = {
        {"kept file beside an empty file",
         "A/keep.txt:9",
         "A/empty.log:0",
         {"KEEP"},
         {},
         {Row(true, "empty.log", "/R/A/", kZero), Row(false, "keep.txt", "/R/A/", kLone)}},
        {"plain file beside an empty file",
         "A/data.txt:9",
         "A/empty.log:0",
         {},
         {},
         {Row(true, "empty.log", "/R/A/", kZero), Row(true, "data.txt", "/R/A/", kLone),
          Row(true, "", "/R/A/", kEmpty)}},
        {"plain file beside a kept empty subfolder",
         "A/data.txt:9",
         "A/keepdir/",
         {"KEEPDIR"},
         {},
         {Row(false, "", "/R/A/keepdir/", kEmpty)}},
        {"zero-size x beside an empty xy",
         "A/x:0",
         "A/xy/",
         {},
         {},
         {Row(true, "x", "/R/A/", kZero), Row(true, "", "/R/A/xy/", kEmpty),
          Row(true, "", "/R/A/", kEmpty)}},
        {"kept file inside a forced folder",
         "OLD/keep.txt:2",
         "OLD/x:1",
         {"KEEP"},
         {"OLD"},
         {Row(false, "", "/R/OLD/", kForced)}},
    };
    for (const Pair& pair : pairs) {
        for (const bool swapped : {false, true}) {
            const std::string script = swapped ? std::string(pair.second) + " ; " + pair.first
                                               : std::string(pair.first) + " ; " + pair.second;
            ScriptedFs fs("/R", script);
            TestHost host;
            host.root = "/R";
            host.nodel = pair.nodel;
            host.xdel = pair.xdel;
            std::vector<DeleteCandidate> rows = Search(host, fs);
            // The row order within a folder follows the listing; compare as sets.
            const auto byPath = [](const DeleteCandidate& a, const DeleteCandidate& b) {
                return CandidatePath(a) < CandidatePath(b);
            };
            std::vector<DeleteCandidate> expected = pair.rows;
            std::sort(rows.begin(), rows.end(), byPath);
            std::sort(expected.begin(), expected.end(), byPath);
            EXPECT_EQ(rows, expected) << pair.what << " (" << script << ")";
        }
    }
}

// A forced folder's row says which entry in it a NODEL rule keeps, and what would move with
// it: every file below, hidden ones included.
TEST(Search, ForcedFolderFacts) {
    ScriptedFs fs("/R", "OLD/a:5 ; OLD/.h:7 ; OLD/sub/keep.me:2 ; NEW/b:3 ; NEW/.h:0");
    TestHost host;
    host.root = "/R";
    host.nodel = {"KEEP"};
    host.xdel = {"OLD", "NEW"};
    const std::vector<DeleteCandidate> rows = Search(host, fs);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Folder(), "/R/OLD/");
    EXPECT_FALSE(rows[0].Checked());
    EXPECT_EQ(rows[0].KeptBelow(), "sub/keep.me");
    EXPECT_EQ(rows[0].Bytes(), 14u);
    EXPECT_EQ(rows[0].Entries(), 5u);
    EXPECT_EQ(rows[1].Folder(), "/R/NEW/");
    EXPECT_TRUE(rows[1].Checked());
    EXPECT_EQ(rows[1].KeptBelow(), "");
    EXPECT_EQ(rows[1].Bytes(), 3u);
    EXPECT_EQ(rows[1].Entries(), 3u);
}

TEST(Search, UnreadableFoldersAreReported) {
    ScriptedFs fs("/R", "A/B/! ; C/x:0 ; C/~");
    TestHost host;
    host.root = "/R";
    Search(host, fs);
    ASSERT_EQ(host.unreadable.size(), 2u);
    EXPECT_EQ(host.unreadable[0].folder, "/R/A/B");
    EXPECT_EQ(host.unreadable[1].folder, "/R/C");
}

TEST(Search, UnreadableRootEndsNormally) {
    ScriptedFs fs("/R", "!");
    TestHost host;
    host.root = "/R";
    EXPECT_TRUE(Search(host, fs).empty());
    EXPECT_EQ(host.folderTexts.back(), "検索結果 0 件");
    EXPECT_EQ(host.progress.back(), std::make_pair(0, 0));
    EXPECT_EQ(host.searchEnded, 1);
}

TEST(Search, StopDuringWalkKeepsRowsAndShowsNoEndBox) {
    ScriptedFs fs("/R", "A/ ; B/ ; C/ ; D/x:1 ; D/y:1");
    TestHost host;
    host.root = "/R";
    FFind* running = nullptr;
    // The user presses Stop once the second row is in the list.
    host.onStep = [&] {
        if (running && host.rows.size() == 2) {
            running->Terminate();
        }
    };
    Recorder recorder(host.rows);
    FFind search(host, fs, {}, {std::chrono::milliseconds(0)});
    running = &search;
    search.Start();
    search.WaitFor();
    EXPECT_EQ(recorder.added.size(), 2u);
    EXPECT_EQ(host.folderTexts.back(), "検索結果 2 件");
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.searchEnded, 0);
}

TEST(Search, EveryTenthVisitDoesNotShowTheFolder) {
    std::string script;
    for (int i = 0; i < 25; ++i) {
        const std::string folder = std::to_string(100 + i);
        script.append("F").append(folder).append("/x:1 ; F").append(folder).append("/y:1 ; ");
    }
    ScriptedFs fs("/R", script);
    TestHost host;
    host.root = "/R";
    const int before = VisitCount;
    Search(host, fs);
    EXPECT_EQ(VisitCount, before + 26);
    std::vector<std::string> expected;
    for (int visit = before + 1; visit <= before + 26; ++visit) {
        if (visit % 10 != 0) {
            std::string folder = "/R";
            if (visit != before + 1) {
                folder.append("/F").append(std::to_string(100 + visit - before - 2));
            }
            expected.push_back(folder);
        }
    }
    expected.push_back("検索結果 0 件");
    EXPECT_EQ(host.folderTexts, expected);
}

// A real tree: Japanese names, a name that is not UTF-8, a symbolic link to a folder outside
// the tree (listed as a lone file, never followed) and a FIFO (a non-empty file).
TEST(Search, RealTree) {
    test::TempDir outside;
    outside.File("big/inner.txt", 4);
    test::TempDir tree;
    tree.File("日本語/空.txt", 0);
    tree.Folder("空のフォルダ");
    tree.File("bad\xff\xfe/x", 3);
    tree.Folder("link");
    ASSERT_EQ(symlink(outside.path().c_str(), (tree.path() + "/link/to-outside").c_str()), 0);
    tree.Folder("fifo");
    ASSERT_EQ(mkfifo((tree.path() + "/fifo/p").c_str(), 0600), 0);
    tree.File("two/a", 1);
    tree.File("two/b", 1);

    RealDirectoryLister fs;
    TestHost host;
    host.root = tree.path();
    Search(host, fs, {});
    const std::string r = tree.path();
    const std::vector<DeleteCandidate> expected{
        Row(true, "x", r + "/bad\xff\xfe/", kLone),   Row(true, "", r + "/bad\xff\xfe/", kEmpty),
        Row(true, "p", r + "/fifo/", kLone),          Row(true, "", r + "/fifo/", kEmpty),
        Row(true, "to-outside", r + "/link/", kLone), Row(true, "", r + "/link/", kEmpty),
        Row(true, "空.txt", r + "/日本語/", kZero),   Row(true, "", r + "/日本語/", kEmpty),
        Row(true, "", r + "/空のフォルダ/", kEmpty),
    };
    EXPECT_EQ(host.rows.Rows(), expected);
    EXPECT_TRUE(host.unreadable.empty());
}

}  // namespace
}  // namespace kelvane
