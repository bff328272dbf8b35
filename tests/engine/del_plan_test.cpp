// The indexed planning and pruning against the plain loops, on random path lists full of
// shared prefixes, substrings and repeats.
#include "engine/del_plan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "engine/pattern_automaton.h"
#include "engine/prune_index.h"
#include "tests/support/plain_algorithms.h"
#include "tests/support/random_paths.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using test::DropOverlappingPlain;
using test::PathMaker;
using test::PruneScanPlain;

std::vector<std::string> Sorted(std::vector<std::string> paths) {
    SortTickedPaths(paths);
    return paths;
}

// What phase 1 must come to, written as its definition.
std::vector<std::string> NotOverlapping(const std::vector<std::string>& ticked,
                                        const std::vector<std::string>& unticked) {
    std::vector<std::string> kept;
    for (const auto& t : ticked) {
        bool overlaps = false;
        for (const auto& u : unticked) {
            overlaps = overlaps || PathsOverlap(t, u);
        }
        if (!overlaps) {
            kept.push_back(t);
        }
    }
    return kept;
}

// What phase 2 must come to, written as its definition: a path is accepted unless it lies at
// or below a target accepted before it.
std::vector<std::string> NotNested(const std::vector<std::string>& kept) {
    std::vector<std::string> targets;
    for (const auto& path : kept) {
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const std::string& t) { return PathAtOrBelow(path, t); })) {
            targets.push_back(path);
        }
    }
    return targets;
}

TEST(PhaseOne, FastEqualsPlainOnRandomLists) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        PathMaker maker(seed);
        const int sizeClass = seed % 10 == 0 ? 200 : 30;
        std::vector<std::string> ticked;
        std::vector<std::string> unticked;
        const int n = maker.Pick(sizeClass);
        for (int i = 0; i < n; ++i) {
            (maker.Pick(3) == 0 ? unticked : ticked).push_back(maker.Next());
        }
        ticked = Sorted(ticked);
        const auto plain = DropOverlappingPlain(ticked, unticked, {});
        const auto fast = DropOverlapping(ticked, unticked, {});
        ASSERT_EQ(plain, fast) << "seed " << seed;
        ASSERT_EQ(plain, NotOverlapping(ticked, unticked)) << "seed " << seed;
    }
}

// The plain loop's step back after a drop at index 0 misses the entry that moves into its
// place until the next pass; the outcome is the same.
TEST(PhaseOne, DropsAtTheFrontNeedAnotherPass) {
    const std::vector<std::string> ticked{"/a", "/b", "/c", "/d"};
    const std::vector<std::string> unticked{"/a", "/b", "/d"};
    int passes = 0;
    const auto kept = DropOverlappingPlain(ticked, unticked, [&] {
        ++passes;
        return false;
    });
    EXPECT_EQ(kept, (std::vector<std::string>{"/c"}));
    EXPECT_GT(passes, 1);
    EXPECT_EQ(DropOverlapping(ticked, unticked, {}), kept);
}

TEST(PhaseOne, StopAtTheStartKeepsEverything) {
    const std::vector<std::string> ticked{"/a", "/b"};
    const std::vector<std::string> unticked{"/a"};
    const auto stop = [] { return true; };
    EXPECT_EQ(DropOverlappingPlain(ticked, unticked, stop), ticked);
    EXPECT_EQ(DropOverlapping(ticked, unticked, stop), ticked);
    // Phase 2 then accepts nothing, so the plan is empty either way.
    EXPECT_TRUE(PlanTargets(ticked, unticked, stop).empty());
}

// The automaton on its own: every occurrence of every pattern, against a plain search, in
// either layout.
TEST(PatternAutomaton, FindsEveryOccurrence) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        PathMaker maker(seed);
        std::vector<std::string> patterns;
        for (int i = 0; i < 1 + maker.Pick(60); ++i) {
            patterns.push_back(maker.Next());
        }
        // Both layouts, with narrow and wide nodes (the seeds of a large alphabet).
        const PatternAutomaton automaton(patterns, seed % 2 == 0
                                                       ? PatternAutomaton::Layout::BreadthFirst
                                                       : PatternAutomaton::Layout::DepthFirst);
        const std::string text = maker.Next() + maker.Next() + maker.Next();
        // The end nodes on the failure chain of the state after each byte are the patterns
        // that end there.
        int state = PatternAutomaton::Root;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            if (at > 0) {
                state = automaton.Next(state, static_cast<unsigned char>(text[at - 1]));
            }
            std::vector<bool> onChain(automaton.NodeCount(), false);
            for (int node = state;; node = automaton.Fail(node)) {
                onChain[static_cast<std::size_t>(node)] = true;
                if (node == PatternAutomaton::Root) {
                    break;
                }
            }
            for (std::size_t p = 0; p < patterns.size(); ++p) {
                const std::string& pat = patterns[p];
                const bool endsHere =
                    pat.size() <= at && text.compare(at - pat.size(), pat.size(), pat) == 0;
                ASSERT_EQ(onChain[static_cast<std::size_t>(automaton.End(p))], endsHere)
                    << "seed " << seed << " pattern " << p << " at " << at;
            }
        }
    }
}

bool SameRows(const ResultList& a, const ResultList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

// A view of the list that follows its notifications, as the window's model does.
class Mirror : public ResultListObserver {
  public:
    explicit Mirror(ResultList& list) : list_(list) {
        list_.SetObserver(this);
        rows_ = list.Rows();
    }
    ~Mirror() override { list_.SetObserver(nullptr); }
    const std::vector<DeleteCandidate>& rows() const { return rows_; }
    void RowsAppended(std::size_t) override { rows_ = list_.Rows(); }
    void RowsRemoved(std::size_t first, std::span<const DeleteCandidate> removed) override {
        ASSERT_LE(first + removed.size(), rows_.size());
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                    rows_.begin() + static_cast<std::ptrdiff_t>(first + removed.size()));
    }
    void Reordered() override { rows_ = list_.Rows(); }
    void Cleared() override { rows_.clear(); }

  private:
    ResultList& list_;
    std::vector<DeleteCandidate> rows_;
};

// Target after target, the index removes the rows the plain scan removes, also when the user
// sorts the list or removes a row between two targets.
TEST(Pruning, IndexEqualsPlainScanAtEveryTarget) {
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        PathMaker maker(seed);
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < 1 + maker.Pick(seed % 10 == 0 ? 150 : 40); ++i) {
            rows.push_back(maker.Row());
        }
        std::vector<std::string> targets;
        for (int i = 0; i < maker.Pick(25); ++i) {
            targets.push_back(
                maker.Pick(2) == 0
                    ? PlanPath(
                          rows[static_cast<std::size_t>(maker.Pick(static_cast<int>(rows.size())))])
                    : maker.Next());
        }
        ResultList plain;
        ResultList fast;
        plain.Append(rows);
        fast.Append(rows);
        CollectedPaths collected;
        for (const auto& row : rows) {
            CollectRow(row, collected);
        }
        PruneIndex index(collected.rows, targets);
        Mirror view(fast);
        const bool meddle = seed % 3 == 0;
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (meddle && maker.Pick(4) == 0) {
                const ListColumn column = *ColumnAt(maker.Pick(3));
                const SortOrder direction =
                    maker.Pick(2) == 0 ? SortOrder::Ascending : SortOrder::Descending;
                for (ResultList* list : {&plain, &fast}) {
                    list->SetSortState(column, direction);
                    list->Sort();
                }
            }
            if (meddle && maker.Pick(4) == 0 && plain.size() > 0) {
                const auto at =
                    static_cast<std::size_t>(maker.Pick(static_cast<int>(plain.size())));
                plain.Remove(at);
                fast.Remove(at);
            }
            int plainScans = 0;
            while (PruneScanPlain(plain, targets[t], {})) {
                ++plainScans;
            }
            int fastScans = 0;
            while (index.Prune(t, fast)) {
                ++fastScans;
            }
            ASSERT_EQ(plainScans, fastScans) << "seed " << seed << " target " << t;
            ASSERT_TRUE(SameRows(plain, fast)) << "seed " << seed << " target " << t;
        }
        ASSERT_EQ(view.rows(), fast.Rows()) << "seed " << seed;
        ASSERT_EQ(plain.Rows(), fast.Rows()) << "seed " << seed;
    }
}

// Whole path components: a path is nested in a folder target only below it, and a target's
// pruning takes its own row and the rows inside it, never a sibling whose name begins alike
// nor the row of a folder above it. For each list: the plan, the rows left after the first
// target's pruning, and after every target's, as the index and the plain scan both prune.
struct ComponentCase {
    const char* name;
    std::vector<std::string> rows;  // "t path" ticked, "u path" unticked; "path/" a folder
    std::vector<std::string> plan;
    std::vector<std::string> afterFirst;  // plan paths of the rows left
    std::vector<std::string> afterAll;
};

const ComponentCase kComponentCases[] = {
    {"FileBesideAnEmptyFolderItsNameBegins", {"t x", "t xy/"}, {"x", "xy/"}, {"xy/"}, {}},
    {"FileBesideAnUntickedFolderItsNameBegins", {"u a/", "t ab.txt"}, {"ab.txt"}, {"a/"}, {"a/"}},
    {"FileBesideAFileItsNameBegins",
     {"t a.txt", "t a.txt.bak"},
     {"a.txt", "a.txt.bak"},
     {"a.txt.bak"},
     {}},
    {"SiblingsOfAFolder",
     {"t a/", "t a.txt", "t ab.txt"},
     {"a.txt", "a/", "ab.txt"},
     {"a/", "ab.txt"},
     {}},
    {"FileInsideATickedFolder",
     {"t d/", "t d/f", "t d/e/", "t d/e/g", "t dz"},
     {"d/", "dz"},
     {"dz"},
     {}},
    // Phase 1 still spares on any overlap: a.txt is held by the unticked a.txt.bak, c/ holds
    // the unticked c/keep. The folder c stays on disk, and so does its row.
    {"SparedByASubstringAndTheFolderAbove",
     {"t a.txt", "u a.txt.bak", "t c/", "u c/keep", "t c/x"},
     {"c/x"},
     {"a.txt", "a.txt.bak", "c/", "c/keep"},
     {"a.txt", "a.txt.bak", "c/", "c/keep"}},
};

TEST(PhaseTwo, WholePathComponents) {
    const std::string root = "/r/";
    for (const auto& c : kComponentCases) {
        SCOPED_TRACE(c.name);
        std::vector<DeleteCandidate> rows;
        for (const auto& r : c.rows) {
            std::string path = root + r.substr(2);
            const bool folder = path.back() == '/';
            if (folder) {
                path.pop_back();
            }
            const auto slash = path.rfind('/');
            rows.push_back(
                folder ? DeleteCandidate{r[0] == 't', "", path + "/", DeleteReason::EmptyDirectory}
                       : DeleteCandidate{r[0] == 't', path.substr(slash + 1),
                                         path.substr(0, slash + 1), DeleteReason::ZeroSizeFile});
        }
        CollectedPaths collected;
        for (const auto& row : rows) {
            CollectRow(row, collected);
        }
        // Nothing lies under /r/ on disk: the plan decides by the paths' texts alone.
        std::vector<SparedPath> spared;
        const auto targets = PlanTargets(collected.ticked, collected.unticked, {}, &spared);
        std::vector<std::string> plan;
        for (const auto& t : targets) {
            plan.push_back(t.substr(root.size()));
        }
        EXPECT_EQ(plan, c.plan);

        ResultList fast;
        ResultList plain;
        fast.Append(rows);
        plain.Append(rows);
        PruneIndex index(collected.rows, targets);
        const auto left = [&](const ResultList& list) {
            std::vector<std::string> paths;
            for (std::size_t i = 0; i < list.size(); ++i) {
                paths.push_back(PlanPath(list[i]).substr(root.size()));
            }
            return paths;
        };
        for (std::size_t t = 0; t < targets.size(); ++t) {
            while (index.Prune(t, fast)) {
            }
            while (PruneScanPlain(plain, targets[t], {})) {
            }
            ASSERT_EQ(left(fast), left(plain)) << "target " << t;
            if (t == 0) {
                EXPECT_EQ(left(fast), c.afterFirst);
            }
        }
        EXPECT_EQ(left(fast), c.afterAll);

        // No ticked row is dropped unnamed: each one left is one that phase 1 names as spared.
        for (std::size_t i = 0; i < fast.size(); ++i) {
            if (fast[i].Checked()) {
                const std::string path = PlanPath(fast[i]);
                EXPECT_TRUE(std::any_of(spared.begin(), spared.end(), [&](const SparedPath& s) {
                    return s.ticked == path;
                })) << path;
            }
        }
    }
}

// Nothing ticked is dropped unnamed: every ticked row either lies at or below a target (its
// row leaves the list when the target moves) or is named as spared, on random rows.
TEST(PhaseTwo, EveryTickedRowMovesOrIsNamed) {
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        PathMaker maker(seed);
        std::vector<DeleteCandidate> rows;
        for (int i = 0; i < 1 + maker.Pick(seed % 10 == 0 ? 150 : 40); ++i) {
            rows.push_back(maker.Row());
        }
        std::vector<SparedPath> spared;
        const auto targets = PlanRows(rows, {}, {}, &spared);
        for (const auto& row : rows) {
            if (!row.Checked()) {
                continue;
            }
            const std::string rowPath = CandidatePath(row);
            const std::string plan = PlanPath(row);
            const bool moves = std::any_of(targets.begin(), targets.end(), [&](const auto& t) {
                return PathAtOrBelow(rowPath, t);
            });
            const bool named = std::any_of(spared.begin(), spared.end(),
                                           [&](const SparedPath& s) { return s.ticked == plan; });
            ASSERT_TRUE(moves || named) << "seed " << seed << " row " << plan;
        }
    }
}

TEST(PhaseTwo, StopsBeforeEachPath) {
    const std::vector<std::string> kept{"/r/a", "/r/b", "/r/c"};
    // Phase 1 keeps every path and asks nothing, so each question is phase 2's.
    const OverlapDrop keepAll = [](std::vector<std::string> ticked, const std::vector<std::string>&,
                                   const StopRequested&,
                                   std::vector<SparedPath>*) { return ticked; };
    int asked = 0;
    EXPECT_EQ(PlanTargets(
                  kept, {}, [&] { return ++asked > 2; }, nullptr, keepAll),
              (std::vector<std::string>{"/r/a", "/r/b"}));
}

// The Delete command's sort: the rows in folder order for the run, the user's sort state kept
// for the run's last step.
TEST(SortForDeletion, FolderOrderUnderTheUsersSortState) {
    ResultList rows;
    rows.Append({{true, "b", "/z/", DeleteReason::ZeroSizeFile},
                 {true, "a", "/y/", DeleteReason::ZeroSizeFile},
                 {true, "", "/x/", DeleteReason::EmptyDirectory}});
    rows.SetSortState(ListColumn::Name, SortOrder::Descending);
    SortForDeletion(rows);
    EXPECT_EQ(rows[0].Folder(), "/x/");
    EXPECT_EQ(rows[1].Folder(), "/y/");
    EXPECT_EQ(rows[2].Folder(), "/z/");
    EXPECT_EQ(rows.SortColumn(), ListColumn::Name);
    EXPECT_EQ(rows.SortDirection(), SortOrder::Descending);
}

// A host that sorts a long list later (the window): the sort runs under the deletion's state,
// the user's comes back once the rows are in folder order, and only then does the run start.
TEST(SortForDeletion, HostSortsLater) {
    ResultList rows;
    rows.Append({{true, "b", "/z/", DeleteReason::ZeroSizeFile},
                 {true, "a", "/y/", DeleteReason::ZeroSizeFile},
                 {true, "", "/x/", DeleteReason::EmptyDirectory}});
    rows.SetSortState(ListColumn::Name, SortOrder::Descending);
    std::function<void()> whenSorted;
    bool started = false;
    SortForDeletion(
        rows,
        [&](std::function<void()> sorted) {
            EXPECT_EQ(rows.SortColumn(), ListColumn::Folder);
            EXPECT_EQ(rows.SortDirection(), SortOrder::Ascending);
            whenSorted = std::move(sorted);
        },
        [&] {
            started = true;
            EXPECT_EQ(rows[0].Folder(), "/x/");
            EXPECT_EQ(rows.SortColumn(), ListColumn::Name);
        });
    ASSERT_TRUE(whenSorted);
    EXPECT_FALSE(started);
    EXPECT_EQ(rows.SortColumn(), ListColumn::Folder);  // a resort meanwhile keeps the folder order
    rows.Sort();
    whenSorted();
    EXPECT_TRUE(started);
    EXPECT_EQ(rows[2].Folder(), "/z/");
    EXPECT_EQ(rows.SortColumn(), ListColumn::Name);
    EXPECT_EQ(rows.SortDirection(), SortOrder::Descending);
}

TEST(Pruning, PlainScanStopsBeforeEachRow) {
    ResultList rows;
    rows.Append({{true, "a", "/d/", DeleteReason::ZeroSizeFile},
                 {true, "b", "/d/", DeleteReason::ZeroSizeFile}});
    int asked = 0;
    // The stop comes after the first row was looked at and removed.
    EXPECT_TRUE(PruneScanPlain(rows, "/d/", [&] { return ++asked > 1; }));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Name(), "b");
}

// Two files whose names begin alike, at the bottom of a chain deeper than one path may be:
// phase 2 tells them apart by their paths alone, so both go whether the search root is known
// (the rows a search made) or not.
TEST(PlanRows, FilesWhoseNamesBeginAlikeBothGoAtAnyDepth) {
    test::TempDir dir;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string component(200, 'x');
    std::string folder = dir.path() + "/";
    for (int i = 0; i < 30; ++i) {  // about 6,000 bytes
        ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
        const int next = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        folder += component + "/";
    }
    for (const char* name : {"a", "ab"}) {
        const int file = openat(fd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(write(file, "1", 1), 1);
        close(file);
    }
    struct stat root {};
    ASSERT_EQ(stat(dir.path().c_str(), &root), 0);
    ResultList rows;
    rows.SetSearchRoot({dir.path(), root.st_dev, root.st_ino, true});
    rows.Append({{true, "a", folder, DeleteReason::LoneFile},
                 {true, "ab", folder, DeleteReason::LoneFile}});
    EXPECT_EQ(PlanRows(rows), (std::vector<std::string>{folder + "a", folder + "ab"}));

    rows.SetSearchRoot({});
    EXPECT_EQ(PlanRows(rows), (std::vector<std::string>{folder + "a", folder + "ab"}));

    // Removed from the bottom up (the tree is deeper than a path may be).
    unlinkat(fd, "a", 0);
    unlinkat(fd, "ab", 0);
    for (int i = 0; i < 30; ++i) {
        const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        unlinkat(up, component.c_str(), AT_REMOVEDIR);
        fd = up;
    }
    close(fd);
}

// The plan made on the rows' own texts (PlanRowIndexes, and PlanRows from it) is that of both
// phases on the collected paths: the same targets in the same order, each the first ticked
// row with its path, and the same spared paths; on random rows, with repeats, unticked rows
// and folders that hold a kept entry.
TEST(PlanRows, RowIndexesEqualCollectedPlan) {
    for (unsigned seed = 1; seed <= 600; ++seed) {
        PathMaker maker(seed);
        const std::vector<DeleteCandidate> rows = maker.Rows(seed % 10 == 0 ? 150 : 40);
        CollectedPaths collected;
        for (const auto& row : rows) {
            CollectRow(row, collected);
        }
        std::vector<SparedPath> expectedSpared;
        const auto expected =
            PlanTargets(collected.ticked, collected.unticked, {}, &expectedSpared);
        std::vector<std::string> sorted = collected.ticked;
        SortTickedPaths(sorted);
        ASSERT_EQ(expected, NotNested(DropOverlapping(sorted, collected.unticked, {})));
        std::vector<SparedPath> spared;
        const auto indexes = PlanRowIndexes(rows, {}, &spared);
        ASSERT_EQ(indexes.size(), expected.size()) << "seed " << seed;
        for (std::size_t t = 0; t < indexes.size(); ++t) {
            const DeleteCandidate& row = rows[indexes[t]];
            ASSERT_TRUE(row.Checked());
            ASSERT_EQ(PlanPath(row), expected[t]) << "seed " << seed;
            for (std::size_t i = 0; i < indexes[t]; ++i) {
                ASSERT_FALSE(rows[i].Checked() && PlanPath(rows[i]) == expected[t]);
            }
        }
        ASSERT_EQ(spared, expectedSpared) << "seed " << seed;
        ASSERT_EQ(PlanRows(rows, {}, {}), expected);
        // A stop at the start plans nothing.
        ASSERT_TRUE(PlanRowIndexes(rows, [] { return true; }).empty());
    }
}

}  // namespace
}  // namespace kelvane
