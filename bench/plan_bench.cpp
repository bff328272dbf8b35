// plan_bench: how the deletion run's planning and pruning grow with the number of rows.
//
//   build/bench/plan_bench [--plain] [ROWS...]      (default: 10000 100000)
//
// For each size it makes a result list like one a search of a large home folder gives
// (nested folders, files, directory rows, about one row in seven unticked), and times, with
// no trash calls, in CPU seconds of the thread doing the work (the machine may be busy with
// other work; each figure is the best of three):
//   collect  the paths taken from the rows (the first step, main thread)
//   plan     both phases of the planning (worker)
//   index    the pruning index (worker)
//   prune    every target's pruning on the list (main thread)
//   run      a whole FDel run with a trash that moves nothing: wall time, and the CPU time
//            of the main thread (which only serves the run's steps); its rows are made on
//            disk below $TMPDIR first (once a size) and carry what a search records, so each
//            target is re-checked as after a real search
// --plain also times the plain loops (quadratic: keep the sizes small).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/made_rows.h"
#include "engine/del_plan.h"
#include "engine/del_th.h"
#include "engine/prune_index.h"
#include "tests/support/plain_algorithms.h"

namespace kelvane {
namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Rows as a search below `root` lists them: folders 1 to 6 levels deep, some listed as
// empty directories, files listed as empty or lone, names in ASCII and Japanese.
std::vector<DeleteCandidate> MakeRows(std::size_t count, unsigned seed,
                                      const std::string& root = "/home/bench") {
    static const char* const kParts[] = {"src",   "build", "cache",  "tmp",     "写真",
                                         "docs",  "lib",   "node",   "old",     "資料",
                                         "music", "a",     "backup", "project", "test"};
    std::mt19937 rng(seed);
    auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng); };
    std::vector<DeleteCandidate> rows;
    rows.reserve(count + 16);
    while (rows.size() < count) {
        std::string folder = root + "/";
        const int depth = 1 + pick(6);
        for (int d = 0; d < depth; ++d) {
            folder.append(kParts[pick(15)]);
            folder.append(std::to_string(pick(d == 0 ? 20 : 60)));
            folder.push_back('/');
        }
        if (pick(6) == 0) {
            rows.push_back({pick(5) != 0, "", folder, DeleteReason::EmptyDirectory});
        }
        const int files = 1 + pick(8);
        for (int f = 0; f < files && rows.size() < count; ++f) {
            std::string name = pick(4) == 0 ? "ファイル" : "file";
            name.append(std::to_string(pick(100000))).append(pick(2) ? ".txt" : ".log");
            rows.push_back({pick(7) != 0, name, folder, DeleteReason::ZeroSizeFile});
        }
    }
    return rows;
}

class BenchHost final : public RunHost {
  public:
    std::string SearchRoot() const override { return "/home/bench"; }
    std::optional<PriorityClass> SearchPriority() const override { return PriorityClass::Normal; }
    std::optional<PriorityClass> DeletePriority() const override { return PriorityClass::Normal; }
    const RuleList& NodelRules() const override { return rules_; }
    const RuleList& XdelRules() const override { return rules_; }
    ResultList& Rows() override { return rows; }
    void SetRunActive(bool) override {}
    void ShowFolderText(const std::string&) override {}
    void ShowStatusText(const std::string&) override {}
    void ProgressChanged() override {}
    void SearchEnded() override {}
    void FoldersUnreadable(const std::vector<ReadFailure>&) override {}
    void TrashFailed(const std::vector<TrashFailure>&) override {}

    ResultList rows;

  private:
    RuleList rules_;
};

class KeepingTrash final : public Trash {
  public:
    std::size_t calls = 0;
    TrashResult MoveToTrash(const std::string&) override {
        ++calls;
        return {true, {}};
    }
};

// The rows of the whole run, below a scratch folder made for them: each row's entry is made (a
// folder for a directory row, else an empty file), then recorded as a search records it.
struct RunTree {
    explicit RunTree(std::size_t count) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kelvane-plan-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("plan_bench: mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        rows = bench::MakeAndRecord(MakeRows(count, 7, folder));
        root = bench::RootNow(folder);
    }
    ~RunTree() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    RunTree(const RunTree&) = delete;
    RunTree& operator=(const RunTree&) = delete;

    std::string folder;
    std::vector<DeleteCandidate> rows;
    SearchRootIdentity root;
};

struct Figures {
    double collect = 0, plan = 0, index = 0, prune = 0, runWall = 0, runMain = 0;
    std::size_t ticked = 0, targets = 0, left = 0;
};

Figures MeasureOnce(std::size_t count, bool plain, const RunTree& tree) {
    Figures fig;
    ResultList list;
    list.Append(MakeRows(count, 7));
    SortForDeletion(list);

    double start = ThreadCpuSeconds();
    CollectedPaths paths;
    for (std::size_t i = 0; i < list.size(); ++i) {
        CollectRow(list[i], paths);
    }
    fig.collect = ThreadCpuSeconds() - start;
    fig.ticked = paths.ticked.size();

    const DeletionAlgorithms algorithms =
        plain ? test::PlainDeletionAlgorithms() : DeletionAlgorithms{};
    start = ThreadCpuSeconds();
    const auto targets =
        PlanTargets(paths.ticked, paths.unticked, {}, nullptr, algorithms.dropOverlapping);
    fig.plan = ThreadCpuSeconds() - start;
    fig.targets = targets.size();

    start = ThreadCpuSeconds();
    const std::unique_ptr<TargetRows> rowsOf = algorithms.targetRows(paths.rows, targets);
    fig.index = ThreadCpuSeconds() - start;

    start = ThreadCpuSeconds();
    for (std::size_t t = 0; t < targets.size(); ++t) {
        while (rowsOf->Prune(t, list, {})) {
        }
    }
    fig.prune = ThreadCpuSeconds() - start;
    fig.left = list.size();

    BenchHost host;
    host.rows.SetSearchRoot(tree.root);
    host.rows.Append(tree.rows);
    SortForDeletion(host.rows);
    KeepingTrash trash;
    DeletionOptions options;
    options.algorithms = algorithms;
    FDel run(host, trash, {}, options);
    const auto wall = std::chrono::steady_clock::now();
    start = ThreadCpuSeconds();
    run.Start();
    run.WaitFor();
    fig.runMain = ThreadCpuSeconds() - start;
    fig.runWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    if (trash.calls != fig.targets || host.rows.size() != fig.left) {
        std::fprintf(stderr, "plan_bench: the run disagrees with the parts\n");
        std::exit(1);
    }
    return fig;
}

Figures Measure(std::size_t count, bool plain) {
    const RunTree tree(count);  // the trash moves nothing: the same tree serves every round
    Figures best = MeasureOnce(count, plain, tree);
    for (int round = 1; round < 3; ++round) {
        const Figures f = MeasureOnce(count, plain, tree);
        best.collect = std::min(best.collect, f.collect);
        best.plan = std::min(best.plan, f.plan);
        best.index = std::min(best.index, f.index);
        best.prune = std::min(best.prune, f.prune);
        best.runWall = std::min(best.runWall, f.runWall);
        best.runMain = std::min(best.runMain, f.runMain);
    }
    return best;
}

void Print(const char* kind, std::size_t rows, const Figures& f) {
    std::printf(
        "%-5s rows %6zu (ticked %6zu) targets %6zu | collect %6.3f  plan %6.3f  index %6.3f  "
        "prune %6.3f  plan+index+prune %6.3f s | run %6.3f s, main thread %6.3f s\n",
        kind, rows, f.ticked, f.targets, f.collect, f.plan, f.index, f.prune,
        f.plan + f.index + f.prune, f.runWall, f.runMain);
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    bool plain = false;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plain") {
            plain = true;
        } else {
            sizes.push_back(std::strtoul(arg.c_str(), nullptr, 10));
        }
    }
    if (sizes.empty()) {
        sizes = {10000, 100000};
    }
    std::vector<kelvane::Figures> fast;
    for (std::size_t n : sizes) {
        fast.push_back(kelvane::Measure(n, false));
        kelvane::Print("fast", n, fast.back());
        if (plain) {
            kelvane::Print("plain", n, kelvane::Measure(n, true));
        }
    }
    if (sizes.size() >= 2) {
        const auto& a = fast.front();
        const auto& b = fast.back();
        std::printf("growth %zu -> %zu rows: plan+prune x%.1f, run main thread x%.1f\n",
                    sizes.front(), sizes.back(),
                    (b.plan + b.index + b.prune) / (a.plan + a.index + a.prune),
                    b.runMain / a.runMain);
    }
    return 0;
}
