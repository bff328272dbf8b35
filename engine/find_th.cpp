#include "engine/find_th.h"

#include <cstdio>
#include <optional>

#include "engine/progress.h"
#include "platform/digest_walk.h"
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
        ++VisitCount;
        if (VisitCount % 10 != 0) {
            ShowFolder(rootPath_);
        }
        OpenedFolder root = lister_.Open(rootPath_, LinkAtPath::Follow);
        SearchRootIdentity identity{rootPath_, 0, 0, false};
        if (root) {
            identity.device = root.reader->Device();
            identity.inode = root.reader->Inode();
            identity.known = true;
        }
        worker_.Synchronize([this, count, &identity] { StartProgress(count, identity); });
        lastFlush_ = std::chrono::steady_clock::now();
        if (!root) {
            pendingFailures_.push_back({rootPath_, root.error});
        } else {
            Walk(std::move(root.reader));
        }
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
    matcher_.CountInto(host_.RuleReachFor(rootPath_));
    host_.Rows().SetSearchRoot({rootPath_, 0, 0, false});
    host_.SetRunActive(true);
}

// Counted on the worker so that a root folder with very many entries does not hold up the
// window; the count is shown by the next step, before the walk begins.
int FFind::CountEntries() {
    const std::unique_ptr<DirectoryReader> reader =
        lister_.Open(rootPath_, LinkAtPath::Follow).reader;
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

namespace {

// What the last entry of a folder was, for the lone-file rule: only a non-empty file that
// was counted and not listed can become a lone file.
struct LoneCandidate {
    bool valid = false;
    std::string name;
    RuleMatch match = RuleMatch::None;
    EntryIdentity identity;
};

bool IsHidden(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

// A folder's rule findings hold its whole path; past this length a folder that the walk
// leaves for a subfolder gives them up and finds them again when it needs them, so a deep
// walk does not keep a copy of every ancestor's long path.
constexpr std::size_t kKeptMatchPath = 4096;

EntryIdentity IdentityOf(const DirEntry& entry) {
    EntryIdentity identity;
    identity.device = entry.device;
    identity.inode = entry.inode;
    identity.type = entry.type;
    identity.zeroSize = entry.isEmptyFile;
    return identity;
}

}  // namespace

// One folder the walk is inside.
struct FFind::Frame {
    // The folder opened again to reach this one (declared first: it outlives `reader`).
    std::unique_ptr<DirectoryReader> anchor;
    std::unique_ptr<DirectoryReader> reader;
    ListedReader* listed = nullptr;     // `reader`, when the folder was listed ahead
    DirEntry entry;                     // as its parent listed it (empty for the root)
    RuleMatch match = RuleMatch::None;  // the rules' finding for it in its parent
    std::size_t base = 0;               // its path's length in path_, with the '/'
    std::optional<FolderMatch> folderMatch;
    int kept = 0;
    LoneCandidate last;
    FolderDigest digest;  // only while kept <= 1: a folder kept otherwise is never listed
    RowWriter::FolderSlot slot;

    void AddToDigest(const DirEntry& e, std::uint64_t childDigest = 0) {
        if (kept <= 1) {
            digest.AddEntry(e.name, e.type, e.inode, e.size, e.mtimeNanoseconds, childDigest);
        }
    }
};

void FFind::Walk(std::unique_ptr<DirectoryReader> root) {
    // `path_` is the one buffer of the whole walk: each entry's name is appended to its
    // folder's path and cut off again, so no path is allocated per entry.
    path_ = rootPath_;
    path_.reserve(4096);
    if (path_.empty() || path_.back() != '/') {
        path_.push_back('/');  // the root "/" already ends in one
    }
    std::vector<Frame> frames;
    frames.emplace_back();
    frames.back().reader = std::move(root);
    frames.back().base = path_.size();
    rootLength_ = path_.size();
    if (options_.threads > 1 && !StartPrefetch(frames.back())) {
        return;
    }
    WalkFrames(frames);
    // The listing threads end before the listings they read go.
    prefetch_.reset();
    frames.clear();
    rootReader_.reset();
}

void FFind::WalkFrames(std::vector<Frame>& frames) {
    DirEntry entry;
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (!top.reader->Next(entry)) {
            if (worker_.Terminated()) {
                return;  // a listing cut short by the stop is not a whole folder
            }
            const int kept = FinishFolder(top);
            if (frames.size() > 1) {
                SubfolderDone(frames[frames.size() - 2], top, kept);
            }
            frames.pop_back();
            continue;
        }
        if (worker_.Terminated()) {
            return;  // the rows found so far stay; nothing above is listed any more
        }
        if (frames.size() == 1) {
            AdvanceProgress();
        }
        ScanEntry(frames, entry);
    }
}

void FFind::ScanEntry(std::vector<Frame>& frames, const DirEntry& entry) {
    Frame& frame = frames.back();
    frame.last.valid = false;
    if (entry.name == "." || entry.name == "..") {
        return;
    }
    if (IsHidden(entry.name)) {
        // Not walked, listed nor matched, but content that stays: a ".git" or ".ssh" alone
        // keeps its folder, and every folder above it, off the list.
        frame.AddToDigest(entry);
        frame.kept += KeptWhole;
        return;
    }
    path_.resize(frame.base);
    if (!frame.folderMatch) {
        frame.folderMatch = matcher_.MatchFolder(path_);
    }
    path_.append(entry.name);
    const RuleMatch match = matcher_.MatchRules(*frame.folderMatch, entry.name);
    if (entry.isDirectory) {
        if (match == RuleMatch::Xdel) {
            ScanForcedFolder(frame, entry, match);
        } else {
            ScanSubfolder(frames, entry, match);
        }
        return;
    }
    if (entry.device != frame.reader->Device()) {
        OtherDevice(frame, entry);  // a file mounted over this entry
        return;
    }
    if (entry.isEmptyFile) {
        frame.AddToDigest(entry);
        PostCandidate(frame, entry.name, match, DeleteReason::ZeroSizeFile, IdentityOf(entry));
        if (match == RuleMatch::Nodel) {
            frame.kept += 1;
        }
    } else if (match == RuleMatch::Xdel) {
        frame.AddToDigest(entry);
        PostCandidate(frame, entry.name, match, DeleteReason::ForcedTarget, IdentityOf(entry));
    } else {
        frame.AddToDigest(entry);
        frame.kept += 1;
        frame.last.valid = true;
        frame.last.name.assign(entry.name);
        frame.last.match = match;
        frame.last.identity = IdentityOf(entry);
    }
}

void FFind::ScanSubfolder(std::vector<Frame>& frames, const DirEntry& entry, RuleMatch match) {
    Frame& frame = frames.back();
    ++VisitCount;
    if (VisitCount % 10 != 0) {
        ShowFolder(path_);
    }
    int error = 0;
    std::unique_ptr<DirectoryReader> anchor;
    auto reader = OpenChild(frame, entry, anchor, error);
    if (!reader) {
        if (error == OtherDeviceError) {
            OtherDevice(frame, entry);
            return;
        }
        // Never listed as empty: a folder we cannot read may be full.
        pendingFailures_.push_back({path_, error});
        frame.AddToDigest(entry);
        frame.kept += KeptWhole;
        return;
    }
    if (frame.base > kKeptMatchPath) {
        frame.folderMatch.reset();
    }
    path_.push_back('/');
    Frame child;
    child.anchor = std::move(anchor);
    child.reader = std::move(reader);
    child.listed = prefetch_ ? dynamic_cast<ListedReader*>(child.reader.get()) : nullptr;
    child.entry = entry;
    child.match = match;
    child.base = path_.size();
    frames.push_back(std::move(child));
}

// A forced folder is listed without being walked for rows; it is still entered once to
// record its digest, and a mount point is never listed.
void FFind::ScanForcedFolder(Frame& frame, const DirEntry& entry, RuleMatch match) {
    if (frame.listed != nullptr) {
        // Not listed ahead any further: its digest walk goes below it.
        prefetch_->Skip(frame.listed->Folder(), static_cast<std::uint32_t>(frame.listed->At() - 1));
    }
    int error = 0;
    std::unique_ptr<DirectoryReader> anchor;
    auto reader = OpenLive(frame, entry, anchor, error);
    if (!reader && error == OtherDeviceError) {
        OtherDevice(frame, entry);
        return;
    }
    EntryIdentity identity = IdentityOf(entry);
    if (reader) {
        identity.digest = DigestFolder(lister_, std::move(reader), path_, [this] {
                              return worker_.Terminated();
                          }).digest;
        if (worker_.Terminated()) {
            // Stopped inside it: the digest is not that of the folder, and nothing the walk
            // reaches after a stop is listed.
            return;
        }
    }
    frame.AddToDigest(entry, identity.digest);
    path_.push_back('/');
    RowWriter::FolderSlot slot;
    DeleteCandidate row = writer_.Make(path_, slot, {}, match != RuleMatch::Nodel,
                                       DeleteReason::ForcedTarget, identity);
    path_.pop_back();
    pendingRows_.push_back(std::move(row));
    MaybeFlush();
}

void FFind::OtherDevice(Frame& frame, const DirEntry& entry) {
    // Content that stays, like an unreadable folder, and named to the user.
    pendingFailures_.push_back({path_, OtherDeviceError});
    frame.AddToDigest(entry);
    frame.kept += KeptWhole;
}

std::string FFind::FolderPath(const Frame& frame) const {
    std::string folder = path_.substr(0, frame.base);
    if (folder.size() > 1 && folder.size() > rootPath_.size()) {
        folder.pop_back();  // the '/' the walk added (the root is named as it was given)
    } else {
        folder = rootPath_;
    }
    return folder;
}

bool FFind::StartPrefetch(Frame& root) {
    // The root is read whole first, so that its subfolders can be listed ahead; its reader
    // stays open as the folder every listing thread opens below.
    auto listed = ListAll(*root.reader, [this] { return worker_.Terminated(); });
    if (worker_.Terminated()) {
        return false;
    }
    rootReader_ = std::move(root.reader);
    auto reader = std::make_unique<ListedReader>(std::move(listed));
    root.listed = reader.get();
    root.reader = std::move(reader);
    prefetch_ = std::make_unique<FolderPrefetch>(
        lister_, *rootReader_, path_, options_.threads - 1, priorityClass_,
        [this] { return worker_.Terminated(); },
        [](const DirEntry& e) {
            // The subfolders the walk enters (IsHidden covers "." and "..").
            return e.isDirectory && !IsHidden(e.name);
        });
    prefetch_->Expand(root.listed->Folder(), {});
    return true;
}

std::unique_ptr<DirectoryReader> FFind::OpenChild(Frame& frame, const DirEntry& entry,
                                                  std::unique_ptr<DirectoryReader>& anchor,
                                                  int& error) {
    if (frame.listed != nullptr) {
        auto listed = prefetch_->Take(frame.listed->Folder(),
                                      static_cast<std::uint32_t>(frame.listed->At() - 1));
        if (listed) {
            error = listed->openError;
            if (error != 0) {
                return nullptr;
            }
            return std::make_unique<ListedReader>(std::move(listed));
        }
    }
    return OpenLive(frame, entry, anchor, error);
}

std::unique_ptr<DirectoryReader> FFind::OpenLive(Frame& frame, const DirEntry& entry,
                                                 std::unique_ptr<DirectoryReader>& anchor,
                                                 int& error) {
    if (frame.listed == nullptr) {
        return lister_.OpenSubfolder(*frame.reader, entry, path_, error);
    }
    const std::string_view relative =
        std::string_view(path_).substr(0, frame.base).substr(rootLength_);
    std::string_view folder = relative;
    if (!folder.empty()) {
        folder.remove_suffix(1);  // the '/' the walk added
    }
    anchor =
        lister_.OpenBelow(*rootReader_, folder, FolderPath(frame), frame.reader->Inode(), error);
    if (!anchor) {
        return nullptr;
    }
    return lister_.OpenSubfolder(*anchor, entry, path_, error);
}

int FFind::FinishFolder(Frame& frame) {
    if (frame.reader->Error() != 0) {
        // Rows found before the failure stay; the folder itself counts as staying.
        pendingFailures_.push_back({FolderPath(frame), frame.reader->Error()});
        return KeptWhole;
    }
    if (frame.kept == 1 && frame.last.valid) {
        PostCandidate(frame, frame.last.name, frame.last.match, DeleteReason::LoneFile,
                      frame.last.identity);
        if (frame.last.match == RuleMatch::Nodel) {
            frame.kept += 1;
        }
    }
    return frame.kept;
}

void FFind::SubfolderDone(Frame& parent, Frame& child, int kept) {
    if (kept > 1) {
        parent.kept += kept;
        parent.AddToDigest(child.entry);
        return;
    }
    EntryIdentity identity = IdentityOf(child.entry);
    identity.digest = child.digest.Value();
    parent.AddToDigest(child.entry, identity.digest);
    path_.resize(child.base);
    const DeleteReason reason =
        child.match == RuleMatch::Xdel ? DeleteReason::ForcedTarget : DeleteReason::EmptyDirectory;
    pendingRows_.push_back(
        writer_.Make(path_, child.slot, {}, child.match != RuleMatch::Nodel, reason, identity));
    MaybeFlush();
    if (child.match == RuleMatch::Nodel) {
        parent.kept += 1;
    }
}

void FFind::PostCandidate(Frame& frame, std::string_view name, RuleMatch match, DeleteReason reason,
                          const EntryIdentity& identity) {
    const std::string_view folder(path_.data(), frame.base);
    DeleteCandidate row =
        writer_.Make(folder, frame.slot, name, match != RuleMatch::Nodel,
                     match == RuleMatch::Xdel ? DeleteReason::ForcedTarget : reason, identity);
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
