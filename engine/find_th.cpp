#include "engine/find_th.h"

#include <cstdio>

#include "engine/progress.h"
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
        const int count = CountEntries();
        worker_.Synchronize([this, count] { StartProgress(count); });
        lastFlush_ = std::chrono::steady_clock::now();
        // The root itself is never matched nor listed: its kept count is not used.
        std::string path = rootPath_;
        path.reserve(4096);
        ScanDirectory(path, nullptr, {});
    }
    Flush();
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
    host_.SetRunActive(true);
}

// Counted on the worker so that a root folder with very many entries does not hold up the
// window; the count is shown by the next step, before the walk begins.
int FFind::CountEntries() {
    int error = 0;
    auto reader = lister_.Open(rootPath_, true, error);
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

void FFind::StartProgress(int rootEntryCount) {
    ProgressTotal = rootEntryCount;
    ProgressCurrent = 0;
    host_.ProgressChanged();
}

void FFind::FinishSearch() {
    FinishRun(host_, worker_.ThreadId());
}

namespace {

// What the last entry of a folder was, for the lone-file rule: only a non-empty file that
// was counted and not listed can become a lone file.
struct LoneCandidate {
    bool valid = false;
    std::string name;
    int match = MatchNone;
};

// Cuts the walk's path buffer back to a folder's own path, however the folder's walk ends.
class PathRestore {
  public:
    explicit PathRestore(std::string& path) : path_(path), size_(path.size()) {}
    ~PathRestore() { path_.resize(size_); }
    PathRestore(const PathRestore&) = delete;
    PathRestore& operator=(const PathRestore&) = delete;
    std::size_t size() const { return size_; }

  private:
    std::string& path_;
    std::size_t size_;
};

}  // namespace

int FFind::ScanDirectory(std::string& path, const DirectoryReader* parent,
                         const std::string& name) {
    const bool isRoot = parent == nullptr;
    int kept = 0;
    ++VisitCount;
    if (VisitCount % 10 != 0) {
        ShowFolder(path);
    }
    int error = 0;
    auto reader = isRoot ? lister_.Open(path, true, error)
                         : lister_.OpenSubfolder(*parent, name, path, error);
    if (!reader) {
        // Never listed as empty: a folder we cannot read may be full.
        pendingFailures_.push_back({path, error});
        return KeptWhole;
    }
    // `path` is the one buffer of the whole walk: each entry's name is appended to the
    // folder's path and cut off again, so no path is allocated per entry.
    const PathRestore restore(path);
    if (path.empty() || path.back() != '/') {
        path.push_back('/');  // the root "/" already ends in one
    }
    const std::size_t base = path.size();
    FolderMatch folderMatch = matcher_.MatchFolder(path);
    LoneCandidate last;
    DirEntry entry;
    while (reader->Next(entry)) {
        if (worker_.Terminated()) {
            return KeptWhole;
        }
        if (isRoot) {
            AdvanceProgress();
        }
        last.valid = false;
        if (entry.name.empty() || entry.name[0] == '.') {
            continue;  // ".", ".." and hidden entries: not counted, walked nor listed
        }
        path.resize(base);
        path.append(entry.name);
        const int match = matcher_.MatchRules(folderMatch, entry.name);
        if (entry.isDirectory) {
            if (match & XdelHit) {
                PostCandidate(path, true, match, DeleteReason::ForcedTarget);
                continue;
            }
            const int sub = ScanDirectory(path, reader.get(), entry.name);
            if (sub > 1) {
                kept += sub;
            } else {
                PostCandidate(path, true, match, DeleteReason::EmptyDirectory);
                if (match & NodelHit) {
                    kept += 1;
                }
            }
        } else if (entry.isEmptyFile) {
            PostCandidate(path, false, match, DeleteReason::ZeroSizeFile);
            if (match & NodelHit) {
                kept += 1;
            }
        } else if (match & XdelHit) {
            PostCandidate(path, false, match, DeleteReason::ForcedTarget);
        } else {
            kept += 1;
            last.valid = true;
            last.name.assign(entry.name);
            last.match = match;
        }
    }
    if (reader->Error() != 0) {
        // Rows found before the failure stay; the folder itself counts as staying.
        pendingFailures_.push_back({path.substr(0, restore.size()), reader->Error()});
        return KeptWhole;
    }
    if (kept == 1 && last.valid) {
        path.resize(base);
        path.append(last.name);
        PostCandidate(path, false, last.match, DeleteReason::LoneFile);
        if (last.match & NodelHit) {
            kept += 1;
        }
    }
    return kept;
}

void FFind::PostCandidate(const std::string& path, bool isDirectory, int match,
                          DeleteReason reason) {
    DeleteCandidate row;
    std::string_view folder = path;
    if (!isDirectory) {
        // '/' never occurs inside a multi-byte UTF-8 character, so the byte split is exact.
        const auto slash = path.rfind('/');
        const std::size_t split = slash == std::string::npos ? 0 : slash;
        folder = folder.substr(0, split);
        row.name.assign(path, slash == std::string::npos ? 0 : slash + 1);
    }
    // Sized once: a million rows would otherwise each grow their folder for the '/' (a second
    // allocation, and twice the memory the folder needs).
    const bool addSlash = folder.empty() || folder.back() != '/';
    row.folder.reserve(folder.size() + (addSlash ? 1 : 0));
    row.folder.append(folder);
    if (addSlash) {
        row.folder.push_back('/');
    }
    row.checked = !(match & NodelHit);
    row.reason = (match & XdelHit) ? DeleteReason::ForcedTarget : reason;
    pendingRows_.push_back(std::move(row));
    MaybeFlush();
}

void FFind::ShowFolder(const std::string& folder) {
    pendingFolder_ = folder;
    folderPending_ = true;
    MaybeFlush();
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
    if (pendingRows_.empty() && pendingFailures_.empty() && !folderPending_ &&
        pendingProgress_ == 0) {
        return;
    }
    worker_.Synchronize([this] {
        if (!pendingRows_.empty()) {
            host_.Rows().Append(std::move(pendingRows_));
        }
        if (!pendingFailures_.empty()) {
            host_.FoldersUnreadable(pendingFailures_);
        }
        if (folderPending_) {
            host_.ShowFolderText(pendingFolder_);
        }
        if (pendingProgress_ != 0) {
            ProgressCurrent += pendingProgress_;
            host_.ProgressChanged();
        }
    });
    pendingRows_.clear();
    pendingFailures_.clear();
    folderPending_ = false;
    pendingProgress_ = 0;
}

}  // namespace kelvane
