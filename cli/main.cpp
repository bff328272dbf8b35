// kelvane-scan: the search of the KELVANE window, without the window.
#include <errno.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/scan_host.h"
#include "cli/scan_options.h"
#include "engine/del_plan.h"
#include "engine/del_th.h"
#include "engine/find_th.h"
#include "engine/rules.h"
#include "platform/command_line.h"
#include "platform/directory.h"
#include "platform/end_signals.h"
#include "platform/files.h"
#include "platform/trash.h"
#include "storage/deletion_journal.h"
#include "storage/rule_file.h"

namespace kelvane {
namespace {

// A relative root is taken from the current directory; "." components and repeated or
// trailing slashes are dropped so the listed paths read cleanly. ".." is kept as given (a
// symbolic link may stand before it).
#ifdef _WIN32
// Windows: as the system resolves it ("C:/a/b"), "." and ".." taken away.
std::string AbsoluteRoot(const std::string& root) {
    return SystemFullPath(root);
}
#else
// Empty when the root is relative and the current folder cannot be read (it was removed).
std::string AbsoluteRoot(const std::string& root) {
    std::string joined = root;
    if (root.empty() || root[0] != '/') {
        const std::string current = CurrentDirectory();
        if (current.empty()) {
            return {};
        }
        joined = current + "/" + root;
    }
    std::string clean = "/";
    std::size_t pos = 0;
    while (pos < joined.size()) {
        std::size_t next = joined.find('/', pos);
        if (next == std::string::npos) {
            next = joined.size();
        }
        const std::string part = joined.substr(pos, next - pos);
        if (!part.empty() && part != ".") {
            if (clean.back() != '/') {
                clean.push_back('/');
            }
            clean += part;
        }
        pos = next + 1;
    }
    return clean;
}
#endif

// The rules as the window holds them before a search: normalised, sorted, tidied. `rules`
// holds those of the rule file, which are normalised already.
RuleList PrepareRules(RuleList rules, const std::vector<std::string>& given) {
    for (const auto& rule : given) {
        rules.push_back(NormalizedRule(rule));
    }
    SortRuleList(rules);
    TidyRuleList(rules);
    return rules;
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// One target a line, escaped as the rows are.
std::string TargetLine(const std::string& planPath) {
    std::string line = EscapeField(planPath);
    line.push_back('\n');
    return line;
}

// --plan: the targets the Delete command would send, from the rows as the search left them,
// one a line. With --explain each target line also gives what would move with it (bytes,
// entries) and its reason; then each row listed to go that will not move, TAB, the row or the
// kept entry that spares it; then the totals by reason and in all.
int PrintPlan(ScanHost& host, bool explain) {
    SortForDeletion(host.Rows());
    std::string out;
    auto flush = [&out] {
        if (out.size() > (1 << 16)) {
            WriteOut(out);
            out.clear();
        }
    };
    struct Total {
        std::uint64_t items = 0;
        std::uint64_t bytes = 0;
        std::uint64_t entries = 0;
    };
    std::array<Total, 5> totals{};  // by reason (1..4), then all
    std::vector<SparedPath> spared;
    // The plan names each target by its row (the first ticked one with its path), which tells
    // what would move with it; the paths are written from the rows' texts, one at a time.
    const std::vector<DeleteCandidate>& rows = host.Rows().Rows();
    std::string target;
    for (const std::uint32_t index : PlanRowIndexes(rows, {}, explain ? &spared : nullptr)) {
        const DeleteCandidate& row = rows[index];
        target.assign(row.Folder()).append(row.Name());
        if (!explain) {
            out += TargetLine(target);
            flush();
            continue;
        }
        const std::uint64_t bytes = row.Bytes();
        const std::uint64_t entries = row.Entries();
        const DeleteReason reason = row.Reason();
        const auto slot = static_cast<std::size_t>(reason) - 1;
        for (Total* total : {&totals[slot < 4 ? slot : 3], &totals[4]}) {
            ++total->items;
            total->bytes += bytes;
            total->entries += entries;
        }
        out += EscapeField(target) + "\t" + std::to_string(bytes) + "\t" + std::to_string(entries) +
               "\t" + std::string(ReasonText(reason)) + "\n";
        flush();
    }
    if (!explain) {
        WriteOut(out);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    for (const auto& s : spared) {
        out += EscapeField(s.ticked) + "\t" + TargetLine(s.sparedBy);
        flush();
    }
    for (const DeleteCandidate& row : host.Rows().Rows()) {
        if (!row.Checked() && !row.KeptBelow().empty()) {
            const std::string path = PlanPath(row);
            out += EscapeField(path) + "\t" + TargetLine(path + std::string(row.KeptBelow()));
            flush();
        }
    }
    for (std::size_t i = 0; i < totals.size(); ++i) {
        if (i < 4 && totals[i].items == 0) {
            continue;
        }
        const std::string name =
            i < 4 ? std::string(ReasonText(static_cast<DeleteReason>(i + 1))) : "全体";
        out += "合計\t" + name + "\t" + std::to_string(totals[i].items) + "\t" +
               std::to_string(totals[i].bytes) + "\t" + std::to_string(totals[i].entries) + "\n";
    }
    WriteOut(out);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The exit status of a deletion or undo refused because another one runs.
constexpr int kBusyStatus = 3;

// Takes the lock of deletions beside `journal` (another --trash, --undo or a window's deletion
// holding it refuses this one at once), then recovers what a run that ended without finishing
// its journal left. Returns false, with the message on stderr, when another run holds the lock.
// A lock file that cannot be made leaves the run to go on alone, as a journal that cannot be
// written does.
bool StartDeletion(const std::string& journal, OwnedFd& lock) {
    DeletionStart start = BeginDeletion(journal);
    if (start.busy) {
        std::fprintf(stderr, "kelvane-scan: %s\n", kDeletionBusyText);
        return false;
    }
    if (start.lockError != 0) {
        std::fprintf(stderr, "kelvane-scan: warning: cannot lock %s: %s\n",
                     EscapeField(DeletionLockPath(journal)).c_str(),
                     ErrorText(start.lockError).c_str());
    }
    if (start.recovery.error != 0) {
        std::fprintf(stderr, "kelvane-scan: warning: cannot recover %s: %s\n",
                     EscapeField(RunningJournalPath(journal)).c_str(),
                     start.recovery.error == EINVAL ? "not a deletion journal"
                                                    : ErrorText(start.recovery.error).c_str());
    }
    lock = std::move(start.lock);
    return true;
}

// Watches SIGINT, SIGTERM and SIGHUP while a deletion runs: the first one stops the run
// between targets (it saves its journal and ends as usual), and the program then exits with
// 128 + the signal's number.
class EndSignalWatch {
  public:
    explicit EndSignalWatch(RunThread& run) : run_(run) {
        int error = 0;
        readEnd_ = CatchEndSignals(error);
        if (readEnd_ >= 0) {
            thread_ = std::thread([this] { Watch(); });
        }
    }
    ~EndSignalWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // 0, or the signal that stopped the run.
    int Signal() const { return signal_.load(); }

  private:
    void Watch() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (const int signal = EndSignalNumber(readEnd_); signal != 0) {
                signal_.store(signal);
                run_.Terminate();
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    RunThread& run_;
    int readEnd_ = -1;
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// --trash: the whole deletion run, as the Delete command starts it.
int MoveToTrash(ScanHost& host, const std::string& journal) {
    SortForDeletion(host.Rows());
    host.showProgress = false;  // the target lines are the progress
    std::size_t sent = 0;
    std::size_t failed = 0;
    DeletionOptions options;
    // On the worker; the main thread only serves the run's steps meanwhile, and they print
    // nothing to stdout.
    options.targetSent = [&](const std::string& planPath, const TrashResult& result) {
        ++sent;
        failed += result.ok ? 0 : 1;
        WriteOut(TargetLine(planPath));
        std::fflush(stdout);
    };
    DeletionJournalWriter ahead(journal);
    options.batchReserved = [&ahead](const std::vector<TrashRecord>& reserved) {
        ahead.Reserved(reserved);
    };
    options.targetMoved = [&ahead](const TrashRecord& moved) { ahead.Moved(moved); };
    SystemTrash trash;
    trash.WatchReservations([&ahead](const TrashRecord& reserved) { ahead.Reserving(reserved); });
    FDel run(host, trash, {}, std::move(options));
    int signal = 0;
    {
        EndSignalWatch watch(run);
        run.Start();
        run.WaitFor();
        signal = watch.Signal();
    }
    for (const auto& failure : host.TrashFailures()) {
        std::fprintf(stderr, "kelvane-scan: cannot move %s to the trash: %s\n",
                     EscapeField(failure.path).c_str(), failure.reason.c_str());
    }
    std::printf("%zu targets sent to the trash, %zu failed\n", sent, failed);
    int error = 0;
    const bool kept = ahead.Finish(host.Moved(), error);
    if (!kept) {
        std::fprintf(stderr, "kelvane-scan: cannot write %s: %s\n", EscapeField(journal).c_str(),
                     ErrorText(error).c_str());
    }
    if (std::fflush(stdout) != 0) {
        return 1;
    }
    if (signal != 0) {
        return 128 + signal;
    }
    return failed == 0 && kept ? 0 : 1;
}

// --undo: every item of the last deletion back to its place; the items that stay are kept in
// the journal for a later try.
int Undo() {
    const std::string journal = DeletionJournalPath();
    OwnedFd lock;
    if (!StartDeletion(journal, lock)) {
        return kBusyStatus;
    }
    std::vector<TrashRecord> moved;
    int error = 0;
    if (!LoadDeletionJournal(journal, moved, error)) {
        if (error == ENOENT) {
            std::printf("nothing to undo\n");
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::fprintf(stderr, "kelvane-scan: cannot read %s: %s\n", EscapeField(journal).c_str(),
                     error == EINVAL ? "not a deletion journal" : ErrorText(error).c_str());
        return 1;
    }
    const UndoOutcome undo =
        UndoDeletion(moved, journal, true, [&moved](std::size_t k, const RestoreResult& result) {
            if (result.ok) {
                std::printf("%s\n", EscapeField(moved[k].originalPath).c_str());
            } else {
                std::fprintf(stderr, "kelvane-scan: cannot restore %s: %s\n",
                             EscapeField(moved[k].originalPath).c_str(), result.error.c_str());
            }
        });
    if (!undo.saved) {
        std::fprintf(stderr, "kelvane-scan: cannot write %s: %s\n", EscapeField(journal).c_str(),
                     ErrorText(undo.error).c_str());
    }
    std::printf("%zu restored, %zu could not be restored\n", undo.restored.size(),
                undo.stayed.size());
    if (std::fflush(stdout) != 0) {
        return 1;
    }
    return undo.stayed.empty() && undo.saved ? 0 : 1;
}

// Reads the rule file as the window's start-up does (LoadStartupRules). A file that is there
// but was not read in full is named with the reason, as the window's start-up warns; the rules
// read stand. Returns false for such a file.
bool ReadStartupRules(const std::string& path, RuleList& nodel, RuleList& xdel) {
    const RuleFileLoad load = LoadStartupRules(path, nodel, xdel);
    switch (load.outcome) {
        case RuleFileRead::Complete:
            break;
        case RuleFileRead::Missing:
            std::fprintf(stderr, "kelvane-scan: warning: cannot read rule file %s: %s\n",
                         EscapeField(path).c_str(), FileErrorText(load.error).c_str());
            break;
        case RuleFileRead::Incomplete:
            std::fprintf(stderr, "kelvane-scan: warning: cannot read rule file %s in full: %s\n",
                         EscapeField(path).c_str(), FileErrorText(load.error).c_str());
            break;
    }
    return load.outcome != RuleFileRead::Incomplete;
}

// What the window writes when it closes right after start-up: both lists tidied once more.
// A file that is there but was not read in full exits 1 (the window would not save over it).
int ListRules(const std::string& path) {
    RuleList nodel;
    RuleList xdel;
    const bool whole = ReadStartupRules(path, nodel, xdel);
    TidyRuleList(nodel);
    TidyRuleList(xdel);
    const std::string text = RuleFileText(nodel, xdel);
    std::fwrite(text.data(), 1, text.size(), stdout);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return whole && written ? 0 : 1;
}

int Run(const std::vector<std::string>& args) {
    ScanOptions options;
    std::string error;
    if (!ParseScanOptions(args, options, error)) {
        std::fprintf(stderr, "kelvane-scan: %s\n%s", error.c_str(), ScanUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(ScanUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::fputs("kelvane-scan " KELVANE_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    if (options.listRules) {
        return ListRules(options.rulesFile);
    }
    if (options.undo) {
        return Undo();
    }

    // A deletion holds the lock from before its search, so a second one refuses at once.
    const std::string journal = options.trash ? DeletionJournalPath() : std::string();
    OwnedFd lock;
    if (options.trash && !StartDeletion(journal, lock)) {
        return kBusyStatus;
    }
    RuleList fileNodel;
    RuleList fileXdel;
    if (options.rulesGiven) {
        ReadStartupRules(options.rulesFile, fileNodel, fileXdel);
    }
    ScanHost host;
    host.root = AbsoluteRoot(options.root);
    if (host.root.empty()) {
        std::fprintf(stderr, "kelvane-scan: cannot read the current folder to find %s\n",
                     EscapeField(options.root).c_str());
        return 1;
    }
    host.nodel = PrepareRules(std::move(fileNodel), options.nodel);
    host.xdel = PrepareRules(std::move(fileXdel), options.xdel);
    host.showProgress = isatty(STDERR_FILENO) != 0;

    RealDirectoryLister lister;
    if (const OpenedFolder root = lister.Open(host.root, LinkAtPath::Follow); !root) {
        std::fprintf(stderr, "kelvane-scan: cannot open %s: %s\n", EscapeField(host.root).c_str(),
                     ErrorText(root.error).c_str());
        return 1;
    }

    host.keepWalkOrder = options.walkOrder;
    SearchOptions searchOptions;
    if (options.threads > 0) {
        searchOptions.threads = options.threads;
    }
    FFind search(host, lister, {}, searchOptions);
    search.Start();
    search.WaitFor();
    if (options.plan) {
        return PrintPlan(host, options.explain);
    }
    if (options.trash) {
        return MoveToTrash(host, journal);
    }

    const auto& rows = options.walkOrder ? host.WalkOrder() : host.Rows().Rows();
    std::string out;
    out.reserve((1 << 16) + 4096);
    for (const auto& row : rows) {
        AppendRowLine(out, row, options.columns);
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
    return kelvane::Run(kelvane::CommandLineArguments(argc, argv));
}
