// The search walked by several threads against the same search on one thread: random real
// trees and scripted file systems must give the same rows, in the same order, with the same
// identities, notices and progress; a stop anywhere leaves a beginning of those rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "engine/find_th.h"
#include "engine/progress.h"
#include "platform/directory.h"
#include "tests/support/child_run.h"
#include "tests/support/random_tree.h"
#include "tests/support/scripted_fs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace kelvane {
namespace {

using test::kShapes;
using test::ScriptedFs;
using test::TempDir;
using test::TestHost;
using test::TreeMaker;

constexpr int kThreadCounts[] = {1, 2, 3, 8};

// Everything a search shows, as text, so that a difference prints readably.
struct Outcome {
    std::vector<std::string> rows;  // in the order they were added, identity included
    std::vector<std::string> unreadable;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> folderTexts;
    int searchEnded = 0;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "\nrows:";
    for (const auto& row : outcome.rows) {
        *out << "\n  " << row;
    }
    *out << "\nunreadable:";
    for (const auto& folder : outcome.unreadable) {
        *out << "\n  " << folder;
    }
    *out << "\nprogress:";
    for (const auto& [total, current] : outcome.progress) {
        *out << ' ' << current << '/' << total;
    }
    *out << "\nfolder texts:";
    for (const auto& text : outcome.folderTexts) {
        *out << "\n  " << text;
    }
    *out << "\nended: " << outcome.searchEnded << '\n';
}

std::string RowText(const DeleteCandidate& row) {
    const EntryIdentity id = row.Identity();
    std::ostringstream out;
    out << row.Checked() << '|' << row.Folder() << '|' << row.Name() << '|'
        << static_cast<int>(row.Reason()) << '|' << id.device << ':' << id.inode << ':'
        << static_cast<int>(id.type) << ':' << id.zeroSize << ':' << id.digest << '|' << row.Bytes()
        << ':' << row.Entries() << ':' << row.KeptBelow();
    return out.str();
}

class Recorder : public ResultListObserver {
  public:
    explicit Recorder(ResultList& list) : list_(list) { list_.SetObserver(this); }
    ~Recorder() override { list_.SetObserver(nullptr); }
    std::vector<std::string> added;
    void RowsAppended(std::size_t first) override {
        for (std::size_t i = first; i < list_.size(); ++i) {
            added.push_back(RowText(list_[i]));
        }
    }

  private:
    ResultList& list_;
};

// One search of `root` with `threads` walking threads, every event in its own step. When
// `stopAfter` is not negative, Stop is pressed after that many steps.
Outcome Search(const DirectoryLister& lister, const std::string& root, int threads,
               int stopAfter = -1) {
    // Which visits show their folder depends on the visits before: each search starts alike.
    VisitCount = 0;
    TestHost host;
    host.root = root;
    host.nodel = {"KEEP"};
    host.xdel = {".BAK"};
    Outcome outcome;
    {
        Recorder recorder(host.rows);
        FFind search(host, lister, {}, {std::chrono::milliseconds(0), threads});
        int steps = 0;
        host.onStep = [&] {
            if (++steps == stopAfter) {
                search.Terminate();
            }
        };
        search.Start();
        search.WaitFor();
        outcome.rows = std::move(recorder.added);
    }
    for (const auto& failure : host.unreadable) {
        outcome.unreadable.push_back(failure.folder + " " + std::to_string(failure.error));
    }
    outcome.progress = host.progress;
    outcome.folderTexts = host.folderTexts;
    outcome.searchEnded = host.searchEnded;
    return outcome;
}

// Every thread count gives the one-thread outcome; a stop after a random number of steps
// leaves a beginning of its rows. Returns the one-thread outcome.
Outcome ExpectSameForEveryThreadCount(const DirectoryLister& lister, const std::string& root,
                                      std::mt19937& rng, const std::string& what) {
    const Outcome single = Search(lister, root, 1);
    for (const int threads : kThreadCounts) {
        EXPECT_EQ(Search(lister, root, threads), single) << what << ", " << threads << " threads";
        const int steps = static_cast<int>(single.progress.size() + single.folderTexts.size() +
                                           single.rows.size()) +
                          4;
        const int stopAfter = std::uniform_int_distribution<int>(1, steps)(rng);
        const Outcome stopped = Search(lister, root, threads, stopAfter);
        EXPECT_TRUE(stopped.rows.size() <= single.rows.size() &&
                    std::equal(stopped.rows.begin(), stopped.rows.end(), single.rows.begin()))
            << what << ", " << threads << " threads, stopped after " << stopAfter << " steps"
            << testing::PrintToString(stopped) << "\nwhole:" << testing::PrintToString(single);
    }
    return single;
}

// ---------------------------------------------------------------------------------------------
// Random real trees.

TEST(ParallelWalk, RandomRealTreesGiveTheOneThreadOutcome) {
    TempDir dir;
    const std::string top = dir.path();
    // As an ordinary user, so that the locked folders are unreadable (the tests run as root).
    const auto end = test::RunInChild(test::ChildOptions::OrdinaryUser(top), [&] {
        RealDirectoryLister lister;
        std::mt19937 rng(13);
        int trees = 0;
        for (const auto& rule : kShapes) {
            for (unsigned seed = 1; seed <= 4; ++seed) {
                const std::string root = top + "/" + rule.name + std::to_string(seed);
                ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
                TreeMaker(rule, seed * 7919 + static_cast<unsigned>(rule.shape)).Fill(root, 0);
                const Outcome single = ExpectSameForEveryThreadCount(
                    lister, root, rng, std::string(rule.name) + " seed " + std::to_string(seed));
                trees += single.rows.empty() ? 0 : 1;
            }
        }
        EXPECT_GT(trees, 10);  // the trees do list rows
    });
    // The locked folders go back to their owner for the clean-up (root may remove them).
    EXPECT_EQ(end, test::ChildEnd::Passed);
}

// Past a few thousand bytes below the root the folders are no longer offered to the other
// threads: the walk that reached them walks them on. A chain far longer than that, with rows
// all along it (forced folders, lone files, empty ones), is walked alike.
TEST(ParallelWalk, LongChainGivesTheOneThreadOutcome) {
    TempDir dir;
    // Made one level at a time from an open folder: the path outgrows what a path may hold.
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 1400 && fd >= 0; ++level) {
        ASSERT_EQ(mkdirat(fd, "abc", 0755), 0);
        if (level % 97 == 0) {
            const int file = openat(fd, "lone.txt", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_EQ(write(file, "abc", 3), 3);
            close(file);
        } else if (level % 89 == 0) {
            ASSERT_EQ(mkdirat(fd, "x.bak", 0755), 0);
        } else if (level % 83 == 0) {
            ASSERT_EQ(mkdirat(fd, "empty", 0755), 0);
        }
        const int next = openat(fd, "abc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    close(fd);
    RealDirectoryLister lister;
    std::mt19937 rng(7);
    const Outcome single = ExpectSameForEveryThreadCount(lister, dir.path(), rng, "long chain");
    EXPECT_GT(single.rows.size(), 30U);
    // rm works from open folders, so the chain's length does not stop it.
    EXPECT_EQ(std::system(("rm -rf " + dir.path() + "/abc").c_str()), 0);
}

// ---------------------------------------------------------------------------------------------
// Scripted file systems: order-dependent cases, failures to open and to read part way.

std::string RandomScript(std::mt19937& rng) {
    const auto pick = [&rng](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(rng);
    };
    static const char* const kNames[] = {"A", "B", "KEEP", "c.bak", "d", ".hid", "E"};
    std::vector<std::string> folders = {""};
    std::string script;
    const int count = 5 + pick(40);
    for (int i = 0; i < count; ++i) {
        const std::string& parent =
            folders[static_cast<std::size_t>(pick(static_cast<int>(folders.size())))];
        const std::string name = parent + kNames[pick(7)] + std::to_string(i);
        switch (pick(7)) {
            case 0:
            case 1:
                folders.push_back(name + "/");
                script += name + "/ ; ";
                break;
            case 2:
                script += name + ":0 ; ";
                break;
            case 3:
                script += name + ":link ; ";
                break;
            case 4:
                script += parent.empty() ? name + ":5 ; " : parent + "! ; ";
                break;
            case 5:
                script += parent.empty() ? name + ":0 ; " : parent + "~ ; ";
                break;
            default:
                script += name + ":" + std::to_string(1 + pick(9)) + " ; ";
        }
    }
    script += "z:1";
    return script;
}

TEST(ParallelWalk, ScriptedFileSystemsGiveTheOneThreadOutcome) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 60; ++round) {
        const std::string script = RandomScript(rng);
        ScriptedFs fs("/S", script);
        ExpectSameForEveryThreadCount(fs, "/S", rng, script);
    }
}

}  // namespace
}  // namespace kelvane
