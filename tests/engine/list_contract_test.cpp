// The list is what Delete moves: on random real trees with random rules, on file systems that
// list a folder's entries in different orders, every entry at or below a target of the plan is
// a row of its own or lies inside a forced folder's row, and none of them is matched by a NODEL
// rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/del_plan.h"
#include "engine/find_th.h"
#include "engine/rules.h"
#include "tests/support/loop_volume.h"
#include "tests/support/random_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace kelvane {
namespace {

using test::TestHost;

// Rules drawn from texts that occur in the random trees' names (never in the volumes' own
// paths): NODEL first, then XDEL.
std::pair<RuleList, RuleList> RandomRules(std::mt19937& rng) {
    static const char* const kNodel[] = {"KEEP", "KEEP.TXT", "/Z", "/N1", "A2"};
    static const char* const kXdel[] = {".BAK", "OLD.", "/X.", "/Z1", "/A"};
    RuleList nodel;
    RuleList xdel;
    for (const char* rule : kNodel) {
        if (rng() % 2 == 0) {
            nodel.emplace_back(rule);
        }
    }
    for (const char* rule : kXdel) {
        if (rng() % 2 == 0) {
            xdel.emplace_back(rule);
        }
    }
    return {nodel, xdel};
}

// Checks the plan of one search of `root` under the rules.
void ExpectPlanMovesOnlyRows(const std::string& root, const RuleList& nodel, const RuleList& xdel,
                             const std::string& what) {
    static const RealDirectoryLister lister;
    TestHost host;
    host.root = root;
    host.nodel = nodel;
    host.xdel = xdel;
    FFind search(host, lister, {}, {std::chrono::milliseconds(0)});
    search.Start();
    search.WaitFor();

    std::set<std::string> rows;
    std::set<std::string> forced;  // folder rows with a forced reason
    for (const DeleteCandidate& row : host.rows.Rows()) {
        const std::string path = CandidatePath(row);
        rows.insert(path);
        if (row.IsDirectory() && row.Reason() == DeleteReason::ForcedTarget) {
            forced.insert(path);
        }
    }
    const RuleMatcher matcher(nodel, {});
    const auto insideForced = [&](const std::string& path, std::size_t from) {
        for (std::size_t cut = path.find('/', from); cut != std::string::npos;
             cut = path.find('/', cut + 1)) {
            if (forced.count(path.substr(0, cut)) != 0) {
                return true;
            }
        }
        return forced.count(path) != 0;
    };
    SortForDeletion(host.rows);
    const std::vector<std::string> targets = PlanRows(host.rows);
    for (const std::string& target : targets) {
        std::string item = target;
        if (item.back() == '/') {
            item.pop_back();
        }
        std::vector<std::string> below = {item};
        if (target.back() == '/') {
            for (const auto& e : std::filesystem::recursive_directory_iterator(item)) {
                below.push_back(e.path().string());
            }
        }
        for (const std::string& path : below) {
            EXPECT_NE(matcher.MatchRules(path), RuleMatch::Nodel)
                << what << ": " << path << " moves with " << target;
            EXPECT_TRUE(rows.count(path) != 0 || insideForced(path, root.size()))
                << what << ": " << path << " moves with " << target << " but has no row";
        }
    }
}

void CheckRandomTrees(const std::string& top, const std::string& volume) {
    std::mt19937 rng(29);
    for (const auto& rule : test::kShapes) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            const std::string root = top + "/" + rule.name + std::to_string(seed);
            ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
            test::TreeMaker maker(rule, seed * 104729 + static_cast<unsigned>(rule.shape));
            maker.lockSome = false;
            maker.hiddenEvery = 20;
            maker.Fill(root, 0);
            const auto [nodel, xdel] = RandomRules(rng);
            ExpectPlanMovesOnlyRows(root, nodel, xdel,
                                    volume + " " + rule.name + " seed " + std::to_string(seed));
        }
    }
}

TEST(ListContract, RandomTreesOnTmpfs) {
    test::TempDir base;
    std::string why;
    const auto volume = test::MountedVolume::Tmpfs(base.path(), why, 256 * 1024);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    CheckRandomTrees(volume->path(), "tmpfs");
}

TEST(ListContract, RandomTreesOnExt4) {
    std::string why;
    const auto volume = test::MountedVolume::Ext4(256 * 1024, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    CheckRandomTrees(volume->path(), "ext4");
}

}  // namespace
}  // namespace kelvane
