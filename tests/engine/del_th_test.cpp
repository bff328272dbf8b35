#include "engine/del_th.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "engine/find_th.h"
#include "engine/progress.h"
#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/path_kind.h"
#include "tests/support/plain_algorithms.h"
#include "tests/support/random_paths.h"
#include "tests/support/recorded_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"
#include "tests/support/test_trash.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using test::RecordedRow;
using test::RootNow;
using test::TempDir;
using test::TestHost;

// A trash that only records what it is handed, for the tests that press Stop at exact points
// or script refusals; the runs on real trees use FreedesktopTrash.
class ScriptedTrash final : public Trash {
  public:
    std::vector<std::string> calls;
    std::set<std::string> refuse;
    std::function<void(std::size_t call)> onCall;  // on the worker, before the answer

    TrashResult MoveToTrash(const std::string& path) override {
        calls.push_back(path);
        if (onCall) {
            onCall(calls.size() - 1);
        }
        if (refuse.count(path) != 0) {
            return {false, "refused " + path};
        }
        return {true, {}};
    }
};

// A host that also counts the trash reports and notes whether the run had ended by then.
class CountingHost : public TestHost {
  public:
    int trashReports = 0;
    bool reportedAfterEnd = false;
    void TrashFailed(const std::vector<TrashFailure>& failures) override {
        ++trashReports;
        reportedAfterEnd = !runActive.empty() && !runActive.back();
        TestHost::TrashFailed(failures);
    }
};

DeleteCandidate FileRow(bool ticked, const std::string& path) {
    const auto slash = path.rfind('/');
    return {ticked, path.substr(slash + 1), path.substr(0, slash + 1), DeleteReason::ZeroSizeFile};
}

DeleteCandidate DirRow(bool ticked, const std::string& path) {
    return {ticked, "", path + "/", DeleteReason::EmptyDirectory};
}

// Sorts as the Delete command does, runs to the end, and returns the plan paths in the order
// they were handed to the trash.
std::vector<std::string> Delete(TestHost& host, Trash& trash, DeletionOptions options = {},
                                FDel** running = nullptr) {
    std::vector<std::string> sent;
    options.targetSent = [&sent](const std::string& plan, const TrashResult&) {
        sent.push_back(plan);
    };
    SortForDeletion(host.rows);
    FDel run(host, trash, {}, std::move(options));
    if (running != nullptr) {
        *running = &run;
    }
    run.Start();
    run.WaitFor();
    if (running != nullptr) {
        *running = nullptr;
    }
    return sent;
}

// Makes the entries `rows` name (below `dir`) and lists them as a search of `dir` would: each
// target is re-checked against what was recorded here, then handed to the trash (a scripted
// one moves nothing, so the tree stays as made).
void AppendListed(TestHost& host, const TempDir& dir, const std::vector<DeleteCandidate>& rows) {
    host.rows.SetSearchRoot(RootNow(dir.path()));
    host.rows.Append(test::MakeAndRecord(rows));
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string part = text.substr(pos, end - pos);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty()) {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    return parts;
}

// Every path below `root`, relative, folders with a trailing '/'.
std::set<std::string> Tree(const std::string& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = it->path().string().substr(root.size() + 1);
        if (it->is_directory() && !it->is_symlink()) {
            rel.push_back('/');
        }
        paths.insert(rel);
    }
    return paths;
}

std::string Relative(const std::string& root, const std::string& path) {
    return path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path;
}

// ---------------------------------------------------------------------------------------------
// Runs on real trees, into the real (temporary) trash.

struct TreeCase {
    const char* name;
    const char* tree;  // made below a fresh folder: "d/" a folder, else a file with content
    const char* rows;  // "t path" ticked, "u path" unticked; "path/" a directory row
    const char* sent;  // plan paths in the order sent
    const char* left;  // plan paths of the rows left, in the final order
};

void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

class DeletionOnRealTrees : public ::testing::TestWithParam<TreeCase> {
  protected:
    void SetUp() override {
        test::TestTrashHome();
        if (test::OnTmpfs(test::ScratchBase())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which the trash refuses";
        }
    }
};

TEST_P(DeletionOnRealTrees, SendsTheTargetsAndPrunesTheirRows) {
    const TreeCase& c = GetParam();
    TempDir dir(test::ScratchBase());
    const std::string root = dir.path();
    for (const auto& item : Split(c.tree)) {
        if (item.back() == '/') {
            dir.Folder(item);
        } else {
            dir.File(item, 1 + item.size());
        }
    }
    TestHost host;
    std::vector<DeleteCandidate> rows;
    for (const auto& item : Split(c.rows)) {
        const bool ticked = item[0] == 't';
        const std::string path = root + "/" + item.substr(2);
        rows.push_back(path.back() == '/'
                           ? RecordedRow(ticked, path.substr(0, path.size() - 1), true)
                           : RecordedRow(ticked, path, false));
    }
    host.rows.SetSearchRoot(RootNow(root));
    host.rows.Append(rows);
    const std::set<std::string> before = Tree(root);

    FreedesktopTrash trash;
    std::vector<std::string> sent;
    for (const auto& plan : Delete(host, trash)) {
        sent.push_back(Relative(root, plan));
    }
    EXPECT_EQ(sent, Split(c.sent));
    std::vector<std::string> left;
    for (std::size_t i = 0; i < host.rows.size(); ++i) {
        left.push_back(Relative(root, PlanPath(host.rows[i])));
    }
    EXPECT_EQ(left, Split(c.left));

    // Exactly the targets moved, with everything in them, and each is in the trash.
    std::set<std::string> expected = before;
    for (const auto& target : sent) {
        std::erase_if(expected, [&](const std::string& p) {
            return p == target || (target.back() == '/' && p.rfind(target, 0) == 0);
        });
    }
    EXPECT_EQ(Tree(root), expected);
    const auto trashed = test::ListTrash();
    for (const auto& target : sent) {
        std::string item = root + "/" + target;
        if (item.back() == '/') {
            item.pop_back();
        }
        const auto found = std::find_if(trashed.begin(), trashed.end(),
                                        [&](const auto& t) { return t.path == item; });
        ASSERT_NE(found, trashed.end()) << target;
        EXPECT_TRUE(found->infoComplete) << target;
        EXPECT_TRUE(found->inFiles) << target;
    }
    EXPECT_TRUE(host.trashFailures.empty());
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.folderTexts.back(), ResultCountText(left.size()));
    EXPECT_EQ(host.progress.back(), std::make_pair(static_cast<int>(sent.size()), 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletionOnRealTrees,
    ::testing::Values(
        // The unticked folder old/ spares what it holds, the ticked file "ol" whose path it
        // holds as text, and the ticked folder p/ above the unticked folder p/q/.
        TreeCase{"UntickedDirectorySparesWhatOverlapsIt", "old/x.txt ; ol ; a/ ; p/q/k",
                 "u old/ ; t old/x.txt ; t ol ; t a/ ; t p/ ; u p/q/", "a/",
                 "old/ ; old/x.txt ; p/q/ ; p/ ; ol"},
        TreeCase{"FileInsideAnUntickedPath", "a.txt ; a.txt.bak ; b.txt",
                 "t a.txt ; u a.txt.bak ; t b.txt", "b.txt", "a.txt.bak ; a.txt"},
        TreeCase{"TickedDirectoryWithTickedRowsInside", "d/e/g ; d/f.txt ; z",
                 "t d/ ; t d/e/ ; t d/e/g ; t d/f.txt ; u z", "d/", "z"},
        // Both files go, each pruning its own row.
        TreeCase{"OneFileNameExtendsTheOther", "b ; b.old", "t b ; t b.old", "b ; b.old", ""},
        // A name that begins with another's whole name is a sibling, not something inside it:
        // the folder "b old" and the empty folder xy go beside the files b and x.
        TreeCase{"FolderAfterAFileItsPathHolds", "b ; b old/x", "t b ; t b old/", "b ; b old/", ""},
        TreeCase{"EmptyFolderBesideAFileItsNameBegins", "x ; xy/", "t x ; t xy/", "x ; xy/", ""},
        // ab.txt's pruning leaves the row of the unticked folder a beside it; c/x's leaves the
        // row of its folder c, which c/keep keeps on disk.
        TreeCase{"FolderRowsBesideAndAboveATarget", "a/ ; ab.txt ; c/keep ; c/x",
                 "u a/ ; t ab.txt ; t c/ ; u c/keep ; t c/x", "ab.txt ; c/x", "a/ ; c/keep ; c/"},
        TreeCase{"SamePathTickedAndUnticked", "s ; t2", "t s ; u s ; t t2", "t2", "s ; s"},
        TreeCase{"LetterCaseMakesTwoTargets", "Foo ; foo", "t Foo ; t foo", "Foo ; foo", ""},
        TreeCase{"NoTickedRow", "k ; m/", "u k ; u m/", "", "k ; m/"},
        TreeCase{"EmptyList", "k", "", "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// A search of a real tree, then the deletion of what it ticked: every target lands in the
// trash with its .trashinfo, nothing else moves, and the unticked rows stay.
TEST(DeletionRun, RealSearchThenTrash) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    TempDir dir(test::ScratchBase());
    const std::string root = dir.path();
    dir.Folder("空のフォルダ");
    dir.File("日本語/空.txt", 0);
    dir.File("bad\xff name/x", 4);
    dir.Folder("100% done");
    dir.File("keep/zero.dat", 0);
    dir.File("old.bak", 9);
    dir.File("two/a", 1);
    dir.File("two/b", 1);
    dir.File("big.txt", 5);
    const std::set<std::string> before = Tree(root);

    TestHost host;
    host.root = root;
    host.nodel = {"KEEP"};
    host.xdel = {".BAK"};
    RealDirectoryLister lister;
    FFind search(host, lister);
    search.Start();
    search.WaitFor();

    FreedesktopTrash trash;
    std::vector<std::string> sent;
    for (const auto& plan : Delete(host, trash)) {
        sent.push_back(Relative(root, plan));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"100% done/", "bad\xff name/", "old.bak", "日本語/",
                                              "空のフォルダ/"}));
    EXPECT_TRUE(host.trashFailures.empty());
    EXPECT_EQ(Tree(root), (std::set<std::string>{"big.txt", "keep/", "keep/zero.dat", "two/",
                                                 "two/a", "two/b"}));
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_FALSE(host.rows[0].Checked());
    EXPECT_FALSE(host.rows[1].Checked());

    std::set<std::string> gone;
    for (const auto& item : before) {
        if (!Tree(root).count(item)) {
            gone.insert(item);
        }
    }
    const auto trashed = test::ListTrash();
    std::set<std::string> inTrash;
    for (const auto& t : trashed) {
        if (t.path.rfind(root + "/", 0) == 0) {
            EXPECT_TRUE(t.infoComplete) << t.name;
            EXPECT_TRUE(t.inFiles) << t.name;
            inTrash.insert(Relative(root, t.path));
        }
    }
    EXPECT_EQ(inTrash, (std::set<std::string>{"100% done", "bad\xff name", "old.bak", "日本語",
                                              "空のフォルダ"}));
    // What went, went with its content: the trashed folder still holds its file.
    const std::string files = test::TestTrashHome() + "/files/";
    for (const auto& t : trashed) {
        if (t.path == root + "/bad\xff name") {
            EXPECT_EQ(fs::file_size(files + t.name + "/x"), 4u);
        }
    }
}

// The trash refusing a target (a folder on tmpfs) and a target gone before its turn: both are
// reported once, at the end, with their reasons; their rows stay in the list, unticked, and the
// other targets go.
TEST(DeletionRun, RefusedTargetsAreReportedOnceAtTheEndAndKeepTheirRows) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    struct Case {
        std::string base;  // where the searched folder is made
        bool tmpfs;
    };
    std::vector<Case> cases{{test::ScratchBase(), false}};
    if (test::OnTmpfs("/dev/shm") && access("/dev/shm", W_OK) == 0) {
        cases.push_back({"/dev/shm", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        TempDir dir(c.base);
        const std::string gone = dir.File("a-gone.txt", 0);
        const std::string fine = dir.File("b-fine.txt", 0);
        const std::string folder = dir.Folder("c-folder");
        CountingHost host;
        host.rows.SetSearchRoot(RootNow(dir.path()));
        host.rows.Append({RecordedRow(true, gone, false), RecordedRow(true, fine, false),
                          RecordedRow(true, folder, true)});
        ASSERT_EQ(unlink(gone.c_str()), 0);  // vanished between the search and the deletion

        FreedesktopTrash trash;
        Delete(host, trash);
        EXPECT_EQ(host.trashReports, 1);
        EXPECT_TRUE(host.reportedAfterEnd);
        std::vector<std::string> failed;
        for (const auto& failure : host.trashFailures) {
            failed.push_back(failure.path);
        }
        ASSERT_FALSE(host.trashFailures.empty());
        EXPECT_EQ(host.trashFailures[0].reason, "項目がありません");
        if (c.tmpfs) {
            // Nothing on tmpfs moves, and nothing is deleted for good.
            EXPECT_EQ(failed, (std::vector<std::string>{gone, fine, folder}));
            EXPECT_EQ(PathKind(fine), PathIs::File);
            EXPECT_EQ(PathKind(folder), PathIs::Directory);
        } else {
            EXPECT_EQ(failed, (std::vector<std::string>{gone}));
            EXPECT_EQ(PathKind(fine), PathIs::Missing);
            EXPECT_EQ(PathKind(folder), PathIs::Missing);
        }
        ASSERT_EQ(host.rows.size(), failed.size());
        for (std::size_t i = 0; i < host.rows.size(); ++i) {
            EXPECT_EQ(CandidatePath(host.rows[i]), failed[i]);
            EXPECT_FALSE(host.rows[i].Checked()) << failed[i];
        }
    }
}

// Each moved item is handed over with the rows its pruning took out, as the search recorded
// them (a folder with its rows inside); the run's last status text says how many went and how
// many stayed.
TEST(DeletionRun, MovedItemsCarryTheirRowsAndTheLastLineCountsThem) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    TempDir dir(test::ScratchBase());
    const std::string gone = dir.File("a-gone.txt", 0);
    const std::string folder = dir.Folder("d");
    const std::string inner1 = dir.File("d/z1", 0);
    const std::string inner2 = dir.File("d/z2", 0);
    dir.File("d/notes", 5);
    const std::string file = dir.File("old.bak", 9);
    TestHost host;
    host.rows.SetSearchRoot(RootNow(dir.path()));
    // The sizes as the search measures them: each regular file below a folder row counts.
    const DeleteCandidate folderRow = RecordedRow(true, folder, true);
    host.rows.Append({RecordedRow(true, gone, false),
                      RecordedRow(true, inner2, false),
                      RecordedRow(true, inner1, false),
                      {true, "", folderRow.Folder(), DeleteReason::EmptyDirectory,
                       folderRow.Identity(), RowFacts{5, 5, {}, 0}},
                      {true, "old.bak", dir.path() + "/", DeleteReason::ForcedTarget,
                       test::RecordedNow(file), RowFacts{9, 1, {}, 0}}});
    const std::vector<DeleteCandidate> listed = host.rows.Rows();
    ASSERT_EQ(unlink(gone.c_str()), 0);  // stays: vanished before its turn

    FreedesktopTrash trash;
    Delete(host, trash);
    ASSERT_EQ(host.moved.size(), 2u);
    EXPECT_EQ(host.moved[0].originalPath, folder);
    EXPECT_EQ(host.moved[1].originalPath, file);
    ASSERT_EQ(host.movedRows.size(), 2u);
    std::vector<std::string> paths;
    for (const DeleteCandidate& row : host.movedRows[0]) {
        paths.push_back(CandidatePath(row));
        const auto was = std::find_if(listed.begin(), listed.end(), [&](const auto& r) {
            return CandidatePath(r) == CandidatePath(row);
        });
        ASSERT_NE(was, listed.end());
        EXPECT_EQ(row, *was);  // tick and reason
        EXPECT_EQ(row.Identity(), was->Identity());
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{folder, inner1, inner2}));
    ASSERT_EQ(host.movedRows[1].size(), 1u);
    EXPECT_EQ(CandidatePath(host.movedRows[1][0]), file);
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(),
              "2 件をごみ箱に移動しました（合計 14 バイト）、1 件は残りました");
    EXPECT_EQ(host.rows.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Changes between the search and the move, made at the moment the target's turn comes: the
// changed target stays with its reason and its row, unticked; every other target still goes.

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

struct RaceCase {
    const char* name;
    const char* target;  // below the searched folder
    const char* reason;  // what the report says changed
    // Changes the tree; `outside` is a folder beside the searched one, on the same disk.
    std::function<void(const std::string& root, const std::string& outside)> change;
    // Made in the moment between the re-check and the rename into the trash (the trash's
    // hook) instead of before the target's turn; what the change left at `stays` (below the
    // searched folder) is found there after the run, put back from the trash.
    bool atRename = false;
    const char* stays = nullptr;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
    *out << c.name;
}

class DeletionRaces : public ::testing::TestWithParam<RaceCase> {
  protected:
    void SetUp() override {
        test::TestTrashHome();
        if (test::OnTmpfs(test::ScratchBase())) {
            GTEST_SKIP() << "the build folder is on tmpfs, which the trash refuses";
        }
    }
};

// The targets of the tree below, as the search lists them (all ticked).
const std::vector<std::string> kRaceTargets = {"cache", "e", "p/zero", "still", "still0", "z"};

TEST_P(DeletionRaces, AChangedTargetStaysAndTheOthersGo) {
    const RaceCase& c = GetParam();
    TempDir outside(test::ScratchBase());
    outside.File("victim/zero", 0);  // a file the run must never reach
    TempDir dir(test::ScratchBase());
    const std::string root = dir.path();
    dir.File("keep1", 5);
    dir.File("keep2", 5);
    dir.File("p/k1", 5);
    dir.File("p/k2", 5);
    dir.File("p/zero", 0);
    dir.Folder("e");
    dir.File("z", 0);
    dir.Folder("still");
    dir.File("still0", 0);
    dir.File("cache/a/b.txt", 5);  // forced by the rule, listed without its content

    TestHost host;
    host.root = root;
    host.xdel = {"/CACHE"};
    RealDirectoryLister lister;
    FFind search(host, lister);
    search.Start();
    search.WaitFor();
    std::set<std::string> listed;
    for (std::size_t i = 0; i < host.rows.size(); ++i) {
        listed.insert(Relative(root, CandidatePath(host.rows[i])));
    }
    ASSERT_EQ(listed, std::set<std::string>(kRaceTargets.begin(), kRaceTargets.end()));

    const std::string item = root + "/" + c.target;
    int changes = 0;
    DeletionOptions options;
    FreedesktopTrash trash;
    if (c.atRename) {
        trash.SetBeforeRename([&](const std::string& original) {
            if (original == item) {
                ++changes;
                c.change(root, outside.path());
            }
        });
    } else {
        options.beforeMove = [&](const std::string& plan) {
            if (plan == item || plan == item + "/") {
                ++changes;
                c.change(root, outside.path());
            }
        };
    }
    Delete(host, trash, options);
    ASSERT_EQ(changes, 1);

    ASSERT_EQ(host.trashFailures.size(), 1u);
    EXPECT_EQ(host.trashFailures[0].path, item);
    EXPECT_EQ(host.trashFailures[0].reason, c.reason);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(CandidatePath(host.rows[0]), item);
    EXPECT_FALSE(host.rows[0].Checked());

    // What stayed is on disk as the change left it; the file outside was never reached.
    EXPECT_EQ(PathKind(outside.path() + "/victim/zero"), PathIs::File);
    const auto trashed = test::ListTrash();
    for (const auto& target : kRaceTargets) {
        const std::string path = root + "/" + target;
        const bool inTrash = std::any_of(trashed.begin(), trashed.end(),
                                         [&](const auto& t) { return t.path == path; });
        EXPECT_EQ(inTrash, path != item) << target;
    }
    EXPECT_EQ(PathKind(root + "/keep1"), PathIs::File);
    EXPECT_EQ(PathKind(root + "/keep2"), PathIs::File);
    if (c.stays != nullptr) {
        EXPECT_EQ(PathKind(root + "/" + c.stays), PathIs::File) << c.stays;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeletionRaces,
    ::testing::Values(
        // A listed file's folder replaced by a link to a folder outside the searched one, which
        // holds a file of the same name.
        RaceCase{"ParentBecomesALinkToOutside", "p/zero",
                 "途中のフォルダがシンボリックリンクに変わりました",
                 [](const std::string& root, const std::string& outside) {
                     Rename(root + "/p", outside + "/p-aside");
                     fs::create_directory_symlink(outside + "/victim", root + "/p");
                 }},
        RaceCase{"EmptyFolderGainsAFile", "e", "新しい項目があります",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/e/new.txt", "new");
                 }},
        RaceCase{"EmptyFolderGainsAHiddenFolder", "e", "新しい項目があります",
                 [](const std::string& root, const std::string&) {
                     fs::create_directory(root + "/e/.git");
                 }},
        RaceCase{"ZeroSizeFileGetsContent", "z", "空ではありません",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/z", "content");
                 }},
        // The new file is made before the old one goes, so it cannot take the old inode.
        RaceCase{"FileReplacedByAnotherOfTheSameName", "z", "別のファイルです",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/z.new", "");
                     Rename(root + "/z.new", root + "/z");
                 }},
        RaceCase{"FolderReplacedByAnotherOfTheSameName", "e", "別のフォルダです",
                 [](const std::string& root, const std::string&) {
                     Rename(root + "/e", root + "/e.old");
                     fs::create_directory(root + "/e");
                 }},
        RaceCase{"FolderRenamed", "e", "項目がありません",
                 [](const std::string& root, const std::string&) {
                     Rename(root + "/e", root + "/e-renamed");
                 }},
        RaceCase{"FolderReplacedByALink", "e", "別のフォルダです",
                 [](const std::string& root, const std::string& outside) {
                     Rename(root + "/e", root + "/e.old");
                     fs::create_directory_symlink(outside + "/victim", root + "/e");
                 }},
        // A file deep inside a forced folder changes size: the folder's walk sees it.
        RaceCase{"FileDeepInAFolderTargetChanges", "cache", "フォルダの中身が変わりました",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/cache/a/b.txt", "longer now");
                 }},
        RaceCase{"EntryRemovedDeepInAFolderTarget", "cache", "フォルダの中身が変わりました",
                 [](const std::string& root, const std::string&) {
                     fs::remove(root + "/cache/a/b.txt");
                 }},
        // Right before the rename, after every check: the listed empty file exchanged in one
        // step with a file that holds data, and a file made inside a listed empty folder.
        RaceCase{"ZeroSizeFileExchangedAtTheRename", "z", "別のファイルです",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/z.data", "data");
                     ASSERT_EQ(renameat2(AT_FDCWD, (root + "/z.data").c_str(), AT_FDCWD,
                                         (root + "/z").c_str(), RENAME_EXCHANGE),
                               0);
                 },
                 true, "z"},
        RaceCase{"EmptyFolderGainsAFileAtTheRename", "e", "新しい項目があります",
                 [](const std::string& root, const std::string&) {
                     WriteBytes(root + "/e/new.txt", "new");
                 },
                 true, "e/new.txt"}),
    [](const auto& p) { return std::string(p.param.name); });

// The searched folder itself replaced: nothing below the new one is the search's, and
// nothing moves.
TEST(DeletionRun, ReplacedSearchRootMovesNothing) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    TempDir dir(test::ScratchBase());
    const std::string root = dir.Folder("root");
    dir.File("root/z", 0);
    dir.Folder("root/e");
    TestHost host;
    host.root = root;
    RealDirectoryLister lister;
    FFind search(host, lister);
    search.Start();
    search.WaitFor();
    ASSERT_EQ(host.rows.size(), 2u);
    // The same names in a new folder at the same place.
    Rename(root, dir.path() + "/root.old");
    dir.File("root/z", 0);
    dir.Folder("root/e");

    FreedesktopTrash trash;
    EXPECT_TRUE(Delete(host, trash).size() == 2u);
    ASSERT_EQ(host.trashFailures.size(), 2u);
    for (const auto& failure : host.trashFailures) {
        EXPECT_EQ(failure.reason, "検索したフォルダが別のフォルダに変わりました");
    }
    EXPECT_EQ(PathKind(root + "/z"), PathIs::File);
    EXPECT_EQ(PathKind(root + "/e"), PathIs::Directory);
    EXPECT_EQ(PathKind(dir.path() + "/root.old/z"), PathIs::File);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_FALSE(host.rows[0].Checked());
    EXPECT_FALSE(host.rows[1].Checked());
}

// ﾌｧｲﾙ削除's one row: the same re-check. A row no search made, or whose entry changed, stays.
TEST(MoveRowIfUnchanged, MovesOnlyTheEntryTheSearchListed) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    TempDir dir(test::ScratchBase());
    const std::string same = dir.File("same", 0);
    const std::string grown = dir.File("grown", 0);
    const SearchRootIdentity root = RootNow(dir.path());
    const DeleteCandidate sameRow = RecordedRow(true, same, false);
    const DeleteCandidate grownRow = RecordedRow(true, grown, false);
    WriteBytes(grown, "x");

    FreedesktopTrash trash;
    const TrashResult changed = MoveRowIfUnchanged(trash, grownRow, root);
    EXPECT_FALSE(changed.ok);
    EXPECT_EQ(changed.error, "空ではありません");
    const TrashResult unknown = MoveRowIfUnchanged(trash, sameRow, SearchRootIdentity{});
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error, "どの検索で見つけた項目かわかりません");
    EXPECT_EQ(PathKind(same), PathIs::File);
    const TrashResult moved = MoveRowIfUnchanged(trash, sameRow, root);
    EXPECT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.record.originalPath, same);
    EXPECT_EQ(PathKind(same), PathIs::Missing);
    EXPECT_EQ(PathKind(grown), PathIs::File);
}

TEST(DeletionRun, NothingRefusedMeansNoReport) {
    CountingHost host;
    ScriptedTrash trash;
    TempDir dir;
    AppendListed(host, dir, {FileRow(true, dir.path() + "/a")});
    Delete(host, trash);
    EXPECT_EQ(trash.calls, (std::vector<std::string>{dir.path() + "/a"}));
    EXPECT_EQ(host.trashReports, 0);
}

// A target holding a NUL byte, or not below the root of the search that made the rows, is
// never handed to the trash: it is reported as a refusal and keeps its rows.
TEST(DeletionRun, RefusesTargetsWithANulOrOutsideTheSearchRoot) {
    CountingHost host;
    ScriptedTrash trash;
    TempDir base;
    const std::string none = base.path();
    const std::string root = base.Folder("root");
    // The refused rows name nothing on disk: no re-check is ever reached for them.
    host.rows.SetSearchRoot(RootNow(root));
    host.rows.Append({test::RecordedRow(true, base.File("root/ok"), false),
                      FileRow(true, root + "/n" + std::string(1, '\0') + "zz"),
                      FileRow(true, none + "/rootless"), FileRow(true, none + "/other/x")});
    Delete(host, trash);
    EXPECT_EQ(trash.calls, (std::vector<std::string>{root + "/ok"}));
    ASSERT_EQ(host.trashFailures.size(), 3u);
    EXPECT_EQ(host.trashReports, 1);
    std::set<std::string> refused;
    for (const auto& failure : host.trashFailures) {
        refused.insert(failure.path);
        EXPECT_FALSE(failure.reason.empty());
    }
    EXPECT_EQ(refused, (std::set<std::string>{root + "/n" + std::string(1, '\0') + "zz",
                                              none + "/rootless", none + "/other/x"}));
    ASSERT_EQ(host.rows.size(), 3u);  // only the sent target's row went
    for (std::size_t i = 0; i < host.rows.size(); ++i) {
        EXPECT_FALSE(host.rows[i].Checked()) << CandidatePath(host.rows[i]);
    }
}

TEST(TargetRefusal, NulAndRoot) {
    const SearchRootIdentity root{"/data/r", 1, 2, true};
    const SearchRootIdentity rootSlash{"/", 1, 2, true};
    const SearchRootIdentity unknown{};
    struct Case {
        std::string item;
        const SearchRootIdentity& root;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"/data/r/a", root, false},    {"/data/r/a/b", root, false},
        {"/data/r", root, true},       {"/data/rx/a", root, true},
        {"/data/a", root, true},       {"/data/r/a" + std::string(1, '\0') + "b", root, true},
        {"/etc", rootSlash, false},    {"/", rootSlash, true},
        {"/anything", unknown, false}, {std::string("/x") + std::string(1, '\0'), unknown, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!TargetRefusal(c.item, c.root).empty(), c.refused) << c.item;
    }
}

TEST(DeletionRun, ScriptedRefusalsKeepTheirOrderAndReasons) {
    CountingHost host;
    ScriptedTrash trash;
    TempDir dir;
    const std::string none = dir.path();
    trash.refuse = {none + "/a", none + "/c"};
    AppendListed(
        host, dir,
        {FileRow(true, none + "/c"), FileRow(true, none + "/a"), DirRow(true, none + "/b")});
    Delete(host, trash);
    EXPECT_EQ(trash.calls, (std::vector<std::string>{none + "/a", none + "/b", none + "/c"}));
    EXPECT_EQ(host.trashReports, 1);
    ASSERT_EQ(host.trashFailures.size(), 2u);
    EXPECT_EQ(host.trashFailures[0].path, none + "/a");
    EXPECT_EQ(host.trashFailures[0].reason, "refused " + none + "/a");
    EXPECT_EQ(host.trashFailures[1].path, none + "/c");
    // The refused targets keep their rows, unticked; the moved one's row went.
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(CandidatePath(host.rows[0]), none + "/a");
    EXPECT_EQ(CandidatePath(host.rows[1]), none + "/c");
    EXPECT_FALSE(host.rows[0].Checked());
    EXPECT_FALSE(host.rows[1].Checked());
}

// ---------------------------------------------------------------------------------------------
// Steps, counts and Stop, with a scripted trash. The rows' entries are made in a temporary
// folder and listed as a search of it lists them (the trash moves none of them).

// The folder of a test's rows.
class StepsTree {
  public:
    std::string Path(const std::string& relative) const { return dir_.path() + "/" + relative; }
    const TempDir& Dir() const { return dir_; }

  private:
    TempDir dir_;
};

std::vector<DeleteCandidate> NumberedFiles(const StepsTree& tree, int count) {
    std::vector<DeleteCandidate> rows;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", i);
        rows.push_back(FileRow(true, tree.Path(name)));
    }
    return rows;
}

TEST(DeletionSteps, CountsAndCaptionsFollowTheTargets) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 25));
    ScriptedTrash trash;
    const auto sent = Delete(host, trash);
    ASSERT_EQ(sent.size(), 25u);
    // Each shown twice: for the scan that removes its row and for the one that finds none.
    std::vector<std::string> status;
    for (const auto& target : sent) {
        status.insert(status.end(), 2, target);
    }
    status.push_back("25 件をごみ箱に移動しました（合計 0 バイト）");  // then what went, once
    EXPECT_EQ(host.statusTexts, status);

    // The caption is refreshed before targets 1-9, 11-19 and 21-24, then by the last step.
    std::vector<std::string> captions;
    for (int i = 0; i < 25; ++i) {
        if (i % 10 != 0) {
            captions.push_back(ResultCountText(static_cast<std::size_t>(24 - i)));
        }
    }
    captions.push_back(ResultCountText(0));
    EXPECT_EQ(host.folderTexts, captions);

    // Progress: the rows while they are collected, then 0, the targets, one per target, 0.
    std::vector<std::pair<int, int>> progress;
    for (int i = 0; i < 25; ++i) {
        progress.emplace_back(25, i);
    }
    progress.emplace_back(0, 24);
    progress.emplace_back(25, 0);
    for (int i = 0; i < 25; ++i) {
        progress.emplace_back(25, i);
    }
    progress.emplace_back(25, 0);
    EXPECT_EQ(host.progress, progress);
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
}

// A long list repaints the progress a few hundred times while it is collected, not once per
// row, and ends on the same values: one collected in the first step and one over 10,000 rows,
// whose paths are made on the worker.
TEST(DeletionSteps, CollectingALongListRepaintsLessOften) {
    for (const int count : {5000, 20000}) {
        SCOPED_TRACE(count);
        TestHost host;
        StepsTree tree;
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(FileRow(false, tree.Path("u" + std::to_string(i))));
        }
        AppendListed(host, tree.Dir(), rows);
        ScriptedTrash trash;
        Delete(host, trash);
        ASSERT_GE(host.progress.size(), 3u);
        EXPECT_LT(host.progress.size(), 300u);
        EXPECT_EQ(host.progress.front(), std::make_pair(count, 0));
        const auto collected = host.progress[host.progress.size() - 4];
        EXPECT_EQ(collected, std::make_pair(count, count - 1));
        EXPECT_EQ(host.progress[host.progress.size() - 3], std::make_pair(0, count - 1));
        EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
    }
}

// The run reads the rows in folder order and leaves them in the user's order.
TEST(DeletionSteps, LastStepSortsUnderTheUsersOrder) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(),
                 {FileRow(false, tree.Path("x/a")), FileRow(false, tree.Path("z/c")),
                  FileRow(true, tree.Path("w/gone")), FileRow(false, tree.Path("y/b"))});
    host.rows.SetSortState(ListColumn::Name, SortOrder::Descending);
    ScriptedTrash trash;
    Delete(host, trash);
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows[0].Name(), "c");
    EXPECT_EQ(host.rows[1].Name(), "b");
    EXPECT_EQ(host.rows[2].Name(), "a");
    EXPECT_EQ(trash.calls, (std::vector<std::string>{tree.Path("w/gone")}));
}

TEST(DeletionSteps, DeletePriorityWhileRunning) {
    TestHost host;
    host.deletePriority = PriorityClass::Idle;  // lowering needs no privilege
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 1));
    ScriptedTrash trash;
    int niceDuringRun = -100;
    trash.onCall = [&](std::size_t) {
        errno = 0;
        niceDuringRun = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    Delete(host, trash);
    EXPECT_EQ(niceDuringRun, 19);
}

// A short list is collected in the run's first step, a long one on the worker: a Stop
// halfway through either sends nothing.
TEST(DeletionStops, DuringCollectionNothingIsSent) {
    for (const int count : {5, 20000}) {
        SCOPED_TRACE(count);
        TestHost host;
        StepsTree tree;
        AppendListed(host, tree.Dir(), NumberedFiles(tree, count));
        ScriptedTrash trash;
        FDel* running = nullptr;
        host.onStep = [&] {
            if (running && !host.progress.empty() && host.progress.back().first == count &&
                host.progress.back().second >= count / 2) {
                running->Terminate();
            }
        };
        EXPECT_TRUE(Delete(host, trash, {}, &running).empty());
        EXPECT_TRUE(trash.calls.empty());
        EXPECT_EQ(host.rows.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
        EXPECT_EQ(host.folderTexts.back(), ResultCountText(static_cast<std::size_t>(count)));
        EXPECT_EQ(host.progress.back(), std::make_pair(0, 0));
    }
}

// The run the phase below stops; set by the test that hands it to the run.
FDel* stoppedInPlanning = nullptr;

// The plan's first phase, after which Stop is pressed.
std::vector<std::string> DropOverlappingThenStop(std::vector<std::string> ticked,
                                                 const std::vector<std::string>& unticked,
                                                 const StopRequested& stop,
                                                 std::vector<SparedPath>* spared) {
    auto kept = DropOverlapping(std::move(ticked), unticked, stop, spared);
    stoppedInPlanning->Terminate();
    return kept;
}

// Stop comes between the plan's two phases: the second sees it before its first path, so no
// target is counted, none is sent, and no row leaves the list.
TEST(DeletionStops, DuringPlanningNothingIsSent) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 3));
    ScriptedTrash trash;
    FDel* running = nullptr;
    DeletionOptions options;
    options.algorithms.dropOverlapping = DropOverlappingThenStop;
    host.onStep = [&] { stoppedInPlanning = running; };
    EXPECT_TRUE(Delete(host, trash, options, &running).empty());
    stoppedInPlanning = nullptr;
    EXPECT_TRUE(trash.calls.empty());
    EXPECT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.progress[host.progress.size() - 2], std::make_pair(0, 0));
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
}

// Stop pressed while the first target moves: the rest are not sent and their rows stay.
TEST(DeletionStops, BetweenTargetsTheRestStay) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 4));
    ScriptedTrash trash;
    FDel* running = nullptr;
    // The flag is what Stop sets; here it is set from the worker, during the trash call.
    trash.onCall = [&](std::size_t call) {
        if (call == 0) {
            running->Terminate();
        }
    };
    const auto sent = Delete(host, trash, {}, &running);
    EXPECT_EQ(sent, (std::vector<std::string>{tree.Path("f00")}));
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows[0].Name(), "f01");
    EXPECT_EQ(host.folderTexts.back(), ResultCountText(3));
}

// Stop served while the pruning of the second target waits for the main thread: the target
// went, so that step still removes its row; no further target goes.
TEST(DeletionStops, WhileAPruneIsPendingItsTargetStillGoes) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 3));
    SortForDeletion(host.rows);
    ScriptedTrash trash;
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;  // one per step queued (and one when the worker ends)
    DeletionOptions oneByOne;
    oneByOne.refreshInterval = std::chrono::milliseconds(0);  // one step per target
    FDel run(
        host, trash,
        [&] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_all();
        },
        oneByOne);
    const auto waitForWake = [&](int n) {
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return wakes >= n; });
    };
    run.Start();
    for (int step = 1; step <= 3; ++step) {  // TakeRows, ShowTargetTotal, prune of f00
        waitForWake(step);
        EXPECT_TRUE(run.ServePendingStep());
    }
    waitForWake(4);  // the prune of f01 is queued
    run.Terminate();
    run.WaitFor();

    EXPECT_EQ(trash.calls, (std::vector<std::string>{tree.Path("f00"), tree.Path("f01")}));
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows[0].Name(), "f02");
    std::vector<std::string> status(2, tree.Path("f00"));
    status.insert(status.end(), 2, tree.Path("f01"));
    status.push_back("2 件をごみ箱に移動しました（合計 0 バイト）");  // then what went, once
    EXPECT_EQ(host.statusTexts, status);
    EXPECT_EQ(host.runActive, (std::vector<bool>{true, false}));
}

// Stop pressed inside a pruning step (as its status text shows): the pruning ends all the
// same, and no further target goes.
TEST(DeletionStops, InsideAPruneItsScanEndsAllTheSame) {
    TestHost host;
    StepsTree tree;
    AppendListed(host, tree.Dir(), NumberedFiles(tree, 3));
    ScriptedTrash trash;
    FDel* running = nullptr;
    host.onStep = [&] {
        if (running && host.statusTexts.size() == 1) {
            running->Terminate();
        }
    };
    const auto sent = Delete(host, trash, {}, &running);
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows[0].Name(), "f01");
}

// Stop after some targets went, their outcomes still gathered on the worker (a long refresh
// interval): the outcomes are handed over all the same, so the rows of every target that moved
// are gone, those inside a moved folder too, and every row left names an entry still on disk.
// Stop pressed as a target was sent, and as the next target's turn came (that one still goes).
TEST(DeletionStops, GatheredOutcomesArePrunedAfterAStop) {
    test::TestTrashHome();
    if (test::OnTmpfs(test::ScratchBase())) {
        GTEST_SKIP() << "the build folder is on tmpfs";
    }
    constexpr std::size_t kStopAfter = 4;
    for (const bool fromBeforeMove : {false, true}) {
        SCOPED_TRACE(fromBeforeMove ? "beforeMove" : "targetSent");
        TempDir dir(test::ScratchBase());
        const std::string root = dir.path();
        dir.File("a/x");
        dir.File("a/y");
        std::vector<DeleteCandidate> rows{RecordedRow(true, root + "/a", true),
                                          RecordedRow(true, root + "/a/x", false),
                                          RecordedRow(true, root + "/a/y", false)};
        for (int i = 0; i < 10; ++i) {
            rows.push_back(RecordedRow(true, dir.File("f" + std::to_string(i)), false));
        }
        TestHost host;
        host.rows.SetSearchRoot(RootNow(root));
        host.rows.Append(rows);
        SortForDeletion(host.rows);

        FreedesktopTrash trash;
        FDel* running = nullptr;
        std::vector<std::string> moved;
        DeletionOptions options;
        options.refreshInterval = std::chrono::hours(1);
        options.targetSent = [&](const std::string& plan, const TrashResult& result) {
            if (result.ok) {
                moved.push_back(plan);
            }
            if (!fromBeforeMove && moved.size() == kStopAfter) {
                running->Terminate();
            }
        };
        options.beforeMove = [&](const std::string&) {
            if (fromBeforeMove && moved.size() == kStopAfter) {
                running->Terminate();
            }
        };
        FDel run(host, trash, {}, std::move(options));
        running = &run;
        run.Start();
        run.WaitFor();

        ASSERT_EQ(moved.size(), kStopAfter + (fromBeforeMove ? 1 : 0));
        EXPECT_EQ(moved.front(), root + "/a/");
        ASSERT_GT(host.rows.size(), 0u);
        std::string path;
        for (std::size_t i = 0; i < host.rows.size(); ++i) {
            CandidatePath(host.rows[i], path);
            struct stat st {};
            EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
            for (const auto& target : moved) {
                EXPECT_FALSE(PathAtOrBelow(path, target)) << path << " below " << target;
            }
        }
        EXPECT_EQ(host.rows.size(), 10 - (moved.size() - 1));
    }
}

// ---------------------------------------------------------------------------------------------
// The whole run with the plain loops and with the indexes, on random rows: the same steps, the
// same texts, counts and rows at every step, the same calls to the trash.

struct Recording {
    std::vector<std::string> rowsAtSteps;
    std::vector<std::string> calls;
    std::vector<std::string> status, folder;
    std::vector<std::pair<int, int>> progress;
    std::vector<TrashFailure> failures;
    std::string ticks;  // the rows left at the end, with their ticks
    bool operator==(const Recording&) const = default;
};

// The components of a relative path, without empty ones ("a//b" is "a/b" on disk).
std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= relative.size()) {
        std::size_t end = relative.find('/', pos);
        if (end == std::string::npos) {
            end = relative.size();
        }
        if (end > pos) {
            parts.push_back(relative.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return parts;
}

// Random rows, their paths below `root`, as a search of `root` would list them: a tree is made
// in which each row names an entry (a folder where any row has something below it or is a
// directory row, else an empty file), and each row records the entry it names. A path with a
// "." or ".." component names nothing made and keeps no identity (it could lead out of
// `root`); its target stays. Made again for the same rows, the tree is the same.
std::vector<DeleteCandidate> RandomRowsBelow(const std::string& root,
                                             const std::vector<DeleteCandidate>& relative) {
    std::set<std::string> folders;
    std::vector<std::string> files;
    std::vector<DeleteCandidate> rows;
    std::vector<bool> made;
    for (const DeleteCandidate& row : relative) {
        const std::vector<std::string> parts = Components(CandidatePath(row));
        const bool dots = std::any_of(parts.begin(), parts.end(), [](const std::string& part) {
            return part == "." || part == "..";
        });
        made.push_back(!dots);
        rows.emplace_back(row.Checked(), row.Name(), root + "/" + std::string(row.Folder()),
                          row.Reason());
        if (dots) {
            continue;
        }
        std::string path = root;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            path += "/" + parts[k];
            if (k + 1 < parts.size() || row.IsDirectory()) {
                folders.insert(path);
            } else {
                files.push_back(path);
            }
        }
    }
    for (const std::string& folder : folders) {
        fs::create_directories(folder);
    }
    for (const std::string& file : files) {
        if (folders.count(file) == 0) {
            std::ofstream(file, std::ios::binary | std::ios::app);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (made[i]) {
            rows[i] = test::Recorded(rows[i]);
        }
    }
    return rows;
}

Recording RunRandom(unsigned seed, bool plain, const std::string& root) {
    test::PathMaker maker(seed);
    std::vector<DeleteCandidate> relative;
    for (int i = 0; i < 1 + maker.Pick(60); ++i) {
        relative.push_back(maker.Row());
    }
    const std::vector<DeleteCandidate> rows = RandomRowsBelow(root, relative);
    TestHost host;
    host.rows.SetSearchRoot(RootNow(root));
    host.rows.Append(rows);
    Recording rec;
    host.onStep = [&] {
        std::string all;
        for (std::size_t i = 0; i < host.rows.size(); ++i) {
            all.append(CandidatePath(host.rows[i])).push_back('\n');
        }
        rec.rowsAtSteps.push_back(all);
    };
    ScriptedTrash trash;
    trash.refuse = {root + "/" + maker.Next(), root + "/" + maker.Next()};
    // About half the targets stay, so that kept rows meet the later targets that move.
    for (const auto& row : relative) {
        const std::string path = CandidatePath(row);
        if (path.size() % 2 == 0) {
            trash.refuse.insert(root + "/" + path);
        }
    }
    DeletionOptions options;
    if (plain) {
        options.algorithms = test::PlainDeletionAlgorithms();
    }
    Delete(host, trash, options);
    rec.calls = trash.calls;
    rec.status = host.statusTexts;
    rec.folder = host.folderTexts;
    rec.progress = host.progress;
    rec.failures = host.trashFailures;
    for (std::size_t i = 0; i < host.rows.size(); ++i) {
        rec.ticks.append(host.rows[i].Checked() ? "t " : "u ")
            .append(CandidatePath(host.rows[i]))
            .push_back('\n');
    }
    return rec;
}

TEST(DeletionRun, IndexedRunEqualsPlainRun) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        TempDir dir;
        const Recording plain = RunRandom(seed, true, dir.path());
        const Recording fast = RunRandom(seed, false, dir.path());
        ASSERT_EQ(plain.calls, fast.calls) << "seed " << seed;
        ASSERT_EQ(plain.rowsAtSteps, fast.rowsAtSteps) << "seed " << seed;
        ASSERT_EQ(plain.status, fast.status) << "seed " << seed;
        ASSERT_EQ(plain.folder, fast.folder) << "seed " << seed;
        ASSERT_EQ(plain.progress, fast.progress) << "seed " << seed;
        ASSERT_EQ(plain.failures.size(), fast.failures.size()) << "seed " << seed;
        ASSERT_EQ(plain.ticks, fast.ticks) << "seed " << seed;
    }
}

}  // namespace
}  // namespace kelvane
