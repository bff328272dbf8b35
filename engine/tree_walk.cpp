#include "engine/tree_walk.h"

#include <algorithm>
#include <iterator>

#include "engine/walk_team.h"
#include "platform/digest_walk.h"

namespace kelvane {

// ---------------------------------------------------------------------------------------------
// WalkFindings

void WalkFindings::Visit(std::string_view folder) {
    if (everyVisit) {
        visitTexts.emplace_back(folder);
    } else {
        if (visitTexts.size() < 2) {
            visitTexts.resize(2);
        }
        visitTexts[static_cast<std::size_t>(visits % 2)].assign(folder);
    }
    ++visits;
}

const std::string& WalkFindings::LastVisit(std::int64_t k) const {
    if (everyVisit) {
        return visitTexts[visitTexts.size() - static_cast<std::size_t>(k)];
    }
    return visitTexts[static_cast<std::size_t>((visits - k) % 2)];
}

void WalkFindings::Append(WalkFindings& later) {
    if (rows.empty()) {
        rows.swap(later.rows);
    } else {
        rows.insert(rows.end(), std::make_move_iterator(later.rows.begin()),
                    std::make_move_iterator(later.rows.end()));
    }
    failures.insert(failures.end(), std::make_move_iterator(later.failures.begin()),
                    std::make_move_iterator(later.failures.end()));
    if (everyVisit) {
        visitTexts.insert(visitTexts.end(), std::make_move_iterator(later.visitTexts.begin()),
                          std::make_move_iterator(later.visitTexts.end()));
        visits += later.visits;
    } else {
        const std::int64_t kept = std::min<std::int64_t>(later.visits, 2);
        visits += later.visits - kept;
        for (std::int64_t k = kept; k >= 1; --k) {
            Visit(later.LastVisit(k));
        }
    }
    later.Clear();
}

void WalkFindings::Clear() {
    rows.clear();
    failures.clear();
    if (everyVisit) {
        visitTexts.clear();
    }
    visits = 0;
}

// ---------------------------------------------------------------------------------------------
// TreeWalker

namespace {

// The entry that took a folder's kept count from 0 to 1, when that was a non-empty file
// counted and not listed: the folder's lone file, if nothing else stays beside it.
struct LoneCandidate {
    bool valid = false;
    std::string name;
    RuleMatch match = RuleMatch::None;
    EntryIdentity identity;
    std::uint64_t bytes = 0;
    std::int64_t modified = 0;
};

bool IsHidden(std::string_view name) {
    return !name.empty() && name[0] == '.';
}

// Stop is asked this often while a part of a folder is read.
constexpr std::size_t kStopEvery = 64;

// Seconds since 1970, rounded down (a time before 1970 too).
std::int64_t SecondsOf(std::int64_t nanoseconds) {
    constexpr std::int64_t kBillion = 1000000000;
    return nanoseconds / kBillion - (nanoseconds % kBillion < 0 ? 1 : 0);
}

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
struct TreeWalker::Frame {
    std::unique_ptr<DirectoryReader> reader;
    const DirEntry* entry = nullptr;    // as its parent listed it (null for the first)
    RuleMatch match = RuleMatch::None;  // the rules' finding for it in its parent
    std::size_t base = 0;               // its path's length in path_, with the '/'
    std::optional<FolderMatch> folderMatch;
    int kept = 0;
    LoneCandidate lone;
    // Everything below the folder: its entries and the total size of its regular files.
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    FolderDigest digest;  // only while kept <= 1: a folder kept otherwise is never listed
    RowWriter::FolderSlot slot;
    // The part of the listing being walked, its entries' rule findings, the next entry.
    std::vector<DirEntry> part;
    std::vector<RuleMatch> matches;
    std::size_t count = 0;  // entries in `part`
    std::size_t at = 0;
    bool ended = false;  // the listing gave its last entry
    // The part's subfolders offered to the walk's share.
    OfferedSubfolders offered;

    void AddToDigest(const DirEntry& e, std::uint64_t childDigest = 0) {
        if (kept <= 1) {
            digest.AddEntry(e.name, e.type, e.inode, e.size, e.mtimeNanoseconds, childDigest);
        }
    }
};

TreeWalker::TreeWalker(const DirectoryLister& lister, const RuleMatcher& matcher,
                       std::string rootPath, std::function<bool()> stop, bool everyVisit,
                       WalkShare& share)
    : lister_(lister),
      matcher_(matcher),
      keepMatcher_(matcher),
      rootPath_(std::move(rootPath)),
      stop_(std::move(stop)),
      share_(share) {
    findings_.everyVisit = everyVisit;
    // `path_` is the one buffer of the whole walk: each entry's name is appended to its
    // folder's path and cut off again, so no path is allocated per entry.
    path_ = rootPath_;
    path_.reserve(4096);
    EndWithSlash(path_);  // the root "/" already ends in one
    rootLength_ = path_.size();
}

TreeWalker::~TreeWalker() {
    while (depth_ > 0) {
        PopFrame();
    }
}

TreeWalker::Outcome TreeWalker::Walk(std::unique_ptr<DirectoryReader> reader,
                                     std::string_view relative) {
    path_.resize(rootLength_);
    if (!relative.empty()) {
        path_.append(relative).push_back('/');
    }
    PushFrame(std::move(reader), nullptr, RuleMatch::None);
    Outcome outcome;
    while (depth_ > 0) {
        Frame& top = frames_[depth_ - 1];
        if (top.at == top.count && (top.ended || !ReadPart(top))) {
            if (stop_()) {
                break;  // a listing cut short by the stop is not a whole folder
            }
            const int kept = FinishFolder(top);
            const Outcome done{.kept = kept,
                               .digest = top.digest.Value(),
                               .whole = true,
                               .entries = top.entries,
                               .bytes = top.bytes,
                               .modified = SecondsOf(top.reader->ModifiedNanoseconds())};
            if (depth_ == 1) {
                outcome = done;
                PopFrame();
                break;
            }
            Frame& parent = frames_[depth_ - 2];
            SubfolderDone(parent, *top.entry, top.match, done, top.slot);
            PopFrame();
            continue;
        }
        if (stop_()) {
            break;  // the rows found so far stay; nothing above is listed any more
        }
        const std::size_t index = top.at++;
        if (depth_ == 1 && rootEntry) {
            rootEntry();
        }
        ScanEntry(top, top.part[index], index);
    }
    while (depth_ > 0) {
        PopFrame();
    }
    return outcome;
}

TreeWalker::Frame& TreeWalker::PushFrame(std::unique_ptr<DirectoryReader> reader,
                                         const DirEntry* entry, RuleMatch match) {
    if (depth_ == frames_.size()) {
        frames_.emplace_back();
    }
    Frame& frame = frames_[depth_++];
    frame.reader = std::move(reader);
    frame.entry = entry;
    frame.match = match;
    frame.base = path_.size();
    frame.folderMatch.reset();
    frame.kept = 0;
    frame.lone.valid = false;
    frame.entries = 0;
    frame.bytes = 0;
    frame.digest = FolderDigest{};
    frame.slot = {};
    frame.count = 0;
    frame.at = 0;
    frame.ended = false;
    return frame;
}

void TreeWalker::PopFrame() {
    Frame& frame = frames_[--depth_];
    share_.Withdraw(frame.offered);
    frame.reader.reset();  // a subfolder's reader goes before its parent's
}

bool TreeWalker::ReadPart(Frame& frame) {
    share_.Withdraw(frame.offered);
    // Read into place: the entries of the last part are overwritten, their names' memory
    // reused.
    std::size_t count = 0;
    while (count < PartSize) {
        if (count == frame.part.size()) {
            frame.part.emplace_back();
        }
        if (!frame.reader->Next(frame.part[count])) {
            frame.ended = true;
            break;
        }
        ++count;
        if (count % kStopEvery == 0 && stop_()) {
            break;
        }
    }
    frame.count = count;
    frame.at = 0;
    if (count == 0) {
        return false;  // the listing ended
    }
    // The rules' findings for the part.
    frame.matches.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const DirEntry& entry = frame.part[i];
        if (IsHidden(entry.name)) {
            frame.matches[i] = RuleMatch::None;  // not matched ("." and ".." among them)
            continue;
        }
        if (!frame.folderMatch) {
            // A subfolder's path is its parent's with its name and a '/': read on from the
            // parent's match (made before the walk entered this folder), not from the root.
            const Frame* parent =
                depth_ >= 2 && &frame == &frames_[depth_ - 1] ? &frames_[depth_ - 2] : nullptr;
            if (parent != nullptr && parent->folderMatch && frame.entry != nullptr) {
                frame.folderMatch =
                    matcher_.MatchFolderBelow(*parent->folderMatch, frame.entry->name);
            } else {
                path_.resize(frame.base);
                frame.folderMatch = matcher_.MatchFolder(path_);
            }
        }
        frame.matches[i] = matcher_.MatchRules(*frame.folderMatch, entry.name);
    }
    OfferSubfolders(frame);
    return true;
}

void TreeWalker::OfferSubfolders(Frame& frame) {
    const std::size_t relativeLength = frame.base - rootLength_;
    if (!share_.Offers() || relativeLength >= MaxOfferedPath) {
        return;
    }
    // The subfolders ScanSubfolder walks: not hidden, not forced (a forced folder is only
    // digested, see ScanForcedFolder).
    frame.offered.indexes.clear();
    for (std::size_t i = 0; i < frame.count; ++i) {
        const DirEntry& entry = frame.part[i];
        if (entry.isDirectory && !IsHidden(entry.name) && frame.matches[i] != RuleMatch::Xdel &&
            relativeLength + entry.name.size() <= MaxOfferedPath) {
            frame.offered.indexes.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (!frame.offered.indexes.empty()) {
        frame.offered.relative.assign(path_, rootLength_, relativeLength);
        frame.offered.entries = &frame.part;
        share_.Offer(frame.offered);
    }
}

void TreeWalker::ScanEntry(Frame& frame, const DirEntry& entry, std::size_t index) {
    if (entry.name == "." || entry.name == "..") {
        return;
    }
    ++frame.entries;
    if (entry.type == EntryType::File) {
        frame.bytes += entry.size;
    }
    if (IsHidden(entry.name)) {
        // Not walked, listed nor matched, but content that stays: a ".git" or ".ssh" alone
        // keeps its folder, and every folder above it, off the list.
        frame.AddToDigest(entry);
        frame.kept += KeptWhole;
        return;
    }
    path_.resize(frame.base);
    path_.append(entry.name);
    const RuleMatch match = frame.matches[index];
    if (entry.isDirectory) {
        if (match == RuleMatch::Xdel) {
            ScanForcedFolder(frame, entry, match);
        } else {
            ScanSubfolder(frame, entry, index, match);
        }
        return;
    }
    if (entry.device != frame.reader->Device()) {
        OtherDevice(frame, entry);  // a file mounted over this entry
        return;
    }
    if (entry.isEmptyFile) {
        frame.AddToDigest(entry);
        PostCandidate(frame, entry.name, match, DeleteReason::ZeroSizeFile, IdentityOf(entry), 0,
                      SecondsOf(entry.mtimeNanoseconds));
        if (match == RuleMatch::Nodel) {
            frame.kept += 1;
        }
    } else if (match == RuleMatch::Xdel) {
        frame.AddToDigest(entry);
        PostCandidate(frame, entry.name, match, DeleteReason::ForcedTarget, IdentityOf(entry),
                      entry.size, SecondsOf(entry.mtimeNanoseconds));
    } else {
        frame.AddToDigest(entry);
        // Wherever the listing returns it: the lone file must not depend on the order of the
        // entries, or a folder would be listed empty around a file that has no row.
        if (frame.kept == 0) {
            frame.lone.valid = true;
            frame.lone.name.assign(entry.name);
            frame.lone.match = match;
            frame.lone.identity = IdentityOf(entry);
            frame.lone.bytes = entry.size;
            frame.lone.modified = SecondsOf(entry.mtimeNanoseconds);
        }
        frame.kept += 1;
    }
}

void TreeWalker::ScanSubfolder(Frame& frame, const DirEntry& entry, std::size_t index,
                               RuleMatch match) {
    if (const std::shared_ptr<TakenSubtree> taken = share_.Claim(frame.offered, index)) {
        AddTaken(frame, entry, match, *taken);
        return;
    }
    findings_.Visit(path_);
    Found();
    int error = 0;
    auto reader = lister_.OpenSubfolder(*frame.reader, entry, path_, error);
    if (!reader) {
        Unopened(frame, entry, error);
        return;
    }
    path_.push_back('/');
    PushFrame(std::move(reader), &entry, match);
}

void TreeWalker::AddTaken(Frame& frame, const DirEntry& entry, RuleMatch match,
                          TakenSubtree& taken) {
    if (!share_.Await(taken) || stop_()) {
        return;  // stopped: the walk ends at its next step
    }
    findings_.Append(taken.findings);
    Found();
    if (stop_()) {
        return;  // stopped while the findings were handed over: the subfolder is not finished
    }
    if (taken.openError != 0) {
        Unopened(frame, entry, taken.openError);
    } else if (taken.outcome.whole) {
        RowWriter::FolderSlot slot;
        SubfolderDone(frame, entry, match, taken.outcome, slot);
    }
    // else stopped inside it: the walk ends at its next step
}

void TreeWalker::Unopened(Frame& frame, const DirEntry& entry, int error) {
    if (error == OtherDeviceError) {
        OtherDevice(frame, entry);
        return;
    }
    // Never listed as empty: a folder we cannot read may be full.
    findings_.failures.push_back({path_, error});
    Found();
    frame.AddToDigest(entry);
    frame.kept += KeptWhole;
}

// A forced folder is listed without being walked for rows; it is still entered once to
// record its digest, its size, and whether anything in it must stay; a mount point is never
// listed.
void TreeWalker::ScanForcedFolder(Frame& frame, const DirEntry& entry, RuleMatch match) {
    int error = 0;
    auto reader = lister_.OpenSubfolder(*frame.reader, entry, path_, error);
    if (!reader && error == OtherDeviceError) {
        OtherDevice(frame, entry);
        return;
    }
    EntryIdentity identity = IdentityOf(entry);
    RowFacts facts;
    if (reader) {
        facts.modified = SecondsOf(reader->ModifiedNanoseconds());
    }
    std::string kept;     // below the folder: the first entry a NODEL rule keeps
    bool unseen = false;  // some of what lies below could not be looked at
    if (reader) {
        const std::size_t folderLength = path_.size() + 1;
        std::string entryPath;
        const DigestVisit visit = [&](std::string_view folder, const DirEntry& inner) {
            if (!kept.empty() || !keepMatcher_.HasNodelRules()) {
                return;
            }
            entryPath.assign(folder).append(inner.name);
            if (keepMatcher_.MatchRules(entryPath) == RuleMatch::Nodel) {
                kept.assign(entryPath, folderLength);
            }
        };
        const DigestResult digest = DigestFolder(lister_, std::move(reader), path_, stop_, visit);
        if (stop_()) {
            // Stopped inside it: the digest is not that of the folder, and nothing the walk
            // reaches after a stop is listed.
            return;
        }
        identity.digest = digest.digest;
        facts.bytes = digest.bytes;
        facts.entries = 1 + digest.entries;
        unseen = digest.error != 0 || digest.unseen;
    } else {
        unseen = true;
    }
    frame.entries += facts.entries - 1;
    frame.bytes += facts.bytes;
    frame.AddToDigest(entry, identity.digest);
    // What a NODEL rule matches never moves, not even inside a forced folder: the folder is
    // listed unticked and stays, as any row a rule unticks; so it is when part of it could not
    // be looked at while there are NODEL rules that might match there.
    const bool checked =
        match != RuleMatch::Nodel && kept.empty() && !(unseen && keepMatcher_.HasNodelRules());
    facts.keptBelow = kept;
    path_.push_back('/');
    RowWriter::FolderSlot slot;
    findings_.rows.push_back(
        writer_.Make(path_, slot, {}, checked, DeleteReason::ForcedTarget, identity, facts));
    path_.pop_back();
    Found();
    if (!checked) {
        frame.kept += 1;
    }
}

void TreeWalker::OtherDevice(Frame& frame, const DirEntry& entry) {
    // Content that stays, like an unreadable folder, and named to the user.
    findings_.failures.push_back({path_, OtherDeviceError});
    Found();
    frame.AddToDigest(entry);
    frame.kept += KeptWhole;
}

std::string TreeWalker::FolderPath(const Frame& frame) const {
    std::string folder = path_.substr(0, frame.base);
    if (folder.size() > 1 && folder.size() > rootPath_.size()) {
        folder.pop_back();  // the '/' the walk added (the root is named as it was given)
    } else {
        folder = rootPath_;
    }
    return folder;
}

int TreeWalker::FinishFolder(Frame& frame) {
    if (frame.reader->Error() != 0) {
        // Rows found before the failure stay; the folder itself counts as staying.
        findings_.failures.push_back({FolderPath(frame), frame.reader->Error()});
        Found();
        return KeptWhole;
    }
    if (frame.kept == 1 && frame.lone.valid) {
        PostCandidate(frame, frame.lone.name, frame.lone.match, DeleteReason::LoneFile,
                      frame.lone.identity, frame.lone.bytes, frame.lone.modified);
        if (frame.lone.match == RuleMatch::Nodel) {
            frame.kept += 1;
        }
    }
    return frame.kept;
}

void TreeWalker::SubfolderDone(Frame& parent, const DirEntry& entry, RuleMatch match,
                               const Outcome& done, RowWriter::FolderSlot& slot) {
    parent.entries += done.entries;
    parent.bytes += done.bytes;
    if (done.kept > 1) {
        parent.kept += done.kept;
        parent.AddToDigest(entry);
        return;
    }
    EntryIdentity identity = IdentityOf(entry);
    identity.digest = done.digest;
    RowFacts facts;
    facts.bytes = done.bytes;
    facts.entries = 1 + done.entries;
    facts.modified = done.modified;
    parent.AddToDigest(entry, identity.digest);
    path_.resize(parent.base);
    path_.append(entry.name).push_back('/');
    const DeleteReason reason =
        match == RuleMatch::Xdel ? DeleteReason::ForcedTarget : DeleteReason::EmptyDirectory;
    findings_.rows.push_back(
        writer_.Make(path_, slot, {}, match != RuleMatch::Nodel, reason, identity, facts));
    Found();
    if (match == RuleMatch::Nodel) {
        parent.kept += 1;
    }
}

void TreeWalker::PostCandidate(Frame& frame, std::string_view name, RuleMatch match,
                               DeleteReason reason, const EntryIdentity& identity,
                               std::uint64_t bytes, std::int64_t modified) {
    const std::string_view folder(path_.data(), frame.base);
    RowFacts facts;
    facts.bytes = bytes;
    facts.modified = modified;
    findings_.rows.push_back(writer_.Make(
        folder, frame.slot, name, match != RuleMatch::Nodel,
        match == RuleMatch::Xdel ? DeleteReason::ForcedTarget : reason, identity, facts));
    Found();
}

}  // namespace kelvane
