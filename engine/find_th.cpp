#include "engine/find_th.h"

#include <algorithm>
#include <optional>

#include "engine/progress.h"
#include "platform/files.h"
#include "platform/priority.h"

namespace kelvane {

FFind::FFind(RunHost& host, const DirectoryLister& lister, std::function<void()> wake,
             SearchOptions options)
    : RunThread(std::move(wake)), host_(host), lister_(lister), options_(options) {}

void FFind::Start() {
    worker_.Start([this] { Execute(); });
}

void FFind::Execute() {
    worker_.Synchronize([this] { BeginSearch(); });
    if (!worker_.Terminated()) {
        std::unique_ptr<DirectoryReader> counted;
        const int count = CountEntries(counted);
        OpenedFolder root = lister_.Open(rootPath_, LinkAtPath::Follow);
        SearchRootIdentity identity{rootPath_, 0, 0, false};
        std::unique_ptr<WalkTeam> team;
        if (root) {
            identity.device = root.reader->Device();
            identity.inode = root.reader->Inode();
            identity.known = true;
            // The rows, and what the trash records of them, name the folder opened by its
            // real path: a root named through a link is walked, moved from and put back at
            // the one place the links lead to. The settings keep what the user typed.
            rootPath_ = RealFolderPath(rootPath_, identity.device, identity.inode);
            identity.path = rootPath_;
            team = MakeTeam(*root.reader, std::move(counted));
        }
        walker_ = std::make_unique<TreeWalker>(
            lister_, matcher_, rootPath_, [this] { return worker_.Terminated(); },
            options_.refreshInterval.count() == 0, team ? team->SearchWalk() : WalkAlone());
        walker_->found = [this] { MaybeFlush(); };
        walker_->rootEntry = [this] { AdvanceProgress(); };
        walker_->Findings().Visit(rootPath_);
        MaybeFlush();
        worker_.Synchronize([this, count, &identity] { StartProgress(count, identity); });
        lastFlush_ = std::chrono::steady_clock::now();
        if (!root) {
            walker_->Findings().failures.push_back({rootPath_, root.error});
        } else {
            walker_->Walk(std::move(root.reader), {});
        }
        // The team's threads end before the worker's last step.
        team.reset();
        Flush();
        walker_.reset();
    }
    worker_.Synchronize([this] { FinishSearch(); });
    if (!worker_.Terminated()) {
        // Tested again on the main thread: a stop may come while this step waits.
        worker_.Synchronize([this] {
            if (!worker_.Terminated()) {
                host_.SearchEnded();
            }
        });
    }
}

void FFind::BeginSearch() {
    rootPath_ = host_.SearchRoot();
    priorityClass_ = host_.SearchPriority();
    SetThreadPriorityClass(worker_.ThreadId(), priorityClass_);
    matcher_ = RuleMatcher(host_.NodelRules(), host_.XdelRules());
    matcher_.CountInto(host_.RuleReachFor(rootPath_));
    host_.Rows().SetSearchRoot({rootPath_, 0, 0, false});
    host_.SetRunActive(true);
}

// Counted on the worker so that a root folder with very many entries does not hold up the
// window; the count is shown by the next step, before the walk begins.
int FFind::CountEntries(std::unique_ptr<DirectoryReader>& reader) {
    reader = lister_.Open(rootPath_, LinkAtPath::Follow).reader;
    if (!reader) {
        return 0;
    }
    int count = 0;
    DirEntry entry;
    while (!worker_.Terminated() && reader->Next(entry)) {
        ++count;
    }
    return count;
}

void FFind::StartProgress(int rootEntryCount, const SearchRootIdentity& root) {
    host_.Rows().SetSearchRoot(root);
    ProgressTotal = rootEntryCount;
    ProgressCurrent = 0;
    host_.ProgressChanged();
}

void FFind::FinishSearch() {
    FinishRun(host_, worker_.ThreadId());
}

std::unique_ptr<WalkTeam> FFind::MakeTeam(const DirectoryReader& root,
                                          std::unique_ptr<DirectoryReader> counted) {
    // Each member of a team walks with up to two walkers (its own and one while it waits).
    int threads = options_.threads;
    if (const int walks = lister_.ConcurrentWalks(); walks > 0) {
        threads = std::min(threads, walks / 2);
    }
    if (threads <= 1) {
        return nullptr;
    }
    // The team opens subfolders from a root of its own, which nothing reads any more: the one
    // the entries were counted in. It must be the folder the walk lists (else the walk goes
    // alone).
    if (!counted || counted->Device() != root.Device() || counted->Inode() != root.Inode()) {
        return nullptr;
    }
    return std::make_unique<WalkTeam>(
        lister_, std::move(counted), matcher_, rootPath_, threads, priorityClass_,
        [this] { return worker_.Terminated(); }, options_.refreshInterval.count() == 0);
}

void FFind::AdvanceProgress() {
    ++pendingProgress_;
    MaybeFlush();
}

void FFind::MaybeFlush() {
    if (options_.refreshInterval.count() == 0) {
        Flush();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush_ >= options_.refreshInterval) {
        Flush();
        lastFlush_ = now;
    }
}

void FFind::Flush() {
    WalkFindings& found = walker_->Findings();
    if (found.Empty() && pendingProgress_ == 0) {
        return;
    }
    if (options_.refreshInterval.count() == 0) {
        FlushEach(found);
        return;
    }
    // Every visit is numbered, and all but every tenth are shown: of a batch, the last of
    // those.
    const std::string* shown = nullptr;
    if (found.visits > 0) {
        VisitCount += static_cast<std::int32_t>(found.visits);
        if (VisitCount % kFolderTextSkipEvery != 0) {
            shown = &found.LastVisit(1);
        } else if (found.visits > 1) {
            shown = &found.LastVisit(2);
        }
    }
    worker_.Synchronize([this, &found, shown] {
        if (!found.rows.empty()) {
            host_.Rows().Append(std::move(found.rows));
        }
        if (!found.failures.empty()) {
            host_.FoldersUnreadable(found.failures);
        }
        if (shown != nullptr) {
            host_.ShowFolderText(*shown);
        }
        if (pendingProgress_ != 0) {
            ProgressCurrent += pendingProgress_;
            host_.ProgressChanged();
        }
    });
    found.Clear();
    pendingProgress_ = 0;
}

void FFind::FlushEach(WalkFindings& found) {
    // A subfolder another thread walked comes as many findings at once: each is still handed
    // over in its own step, and once Stop is pressed no more are (a walk alone would not
    // have found them yet).
    for (const std::string& folder : found.visitTexts) {
        if (++VisitCount % kFolderTextSkipEvery != 0) {
            worker_.Synchronize([this, &folder] { host_.ShowFolderText(folder); });
        }
        if (worker_.Terminated()) {
            break;
        }
    }
    for (DeleteCandidate& row : found.rows) {
        if (worker_.Terminated()) {
            break;
        }
        worker_.Synchronize([this, &row] {
            std::vector<DeleteCandidate> one;
            one.push_back(std::move(row));
            host_.Rows().Append(std::move(one));
        });
    }
    for (const ReadFailure& failure : found.failures) {
        if (worker_.Terminated()) {
            break;
        }
        worker_.Synchronize([this, &failure] { host_.FoldersUnreadable({failure}); });
    }
    if (pendingProgress_ != 0) {
        worker_.Synchronize([this] {
            ProgressCurrent += pendingProgress_;
            host_.ProgressChanged();
        });
    }
    found.Clear();
    pendingProgress_ = 0;
}

}  // namespace kelvane
