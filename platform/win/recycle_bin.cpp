#include "platform/trash.h"

#include "platform/win/wide_path.h"
// After windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>

#include "platform/digest_walk.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/win/recycle_bin_folder.h"

namespace kelvane {

namespace {

constexpr FILEOP_FLAGS kMoveFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;

TrashResult Refused(std::string reason) {
    return {false, std::move(reason)};
}

constexpr const char* kPlaceUnknown = "ごみ箱の中の項目の場所が分からないため、戻しません。";

// "C:/a" and "//server/share/a" are absolute; the drive or share itself is not an item.
bool AbsoluteItem(const std::string& path) {
    const bool drive = path.size() > 3 && path[1] == ':' && path[2] == '/';
    const bool unc = path.size() > 2 && path[0] == '/' && path[1] == '/';
    return (drive || unc) && path.back() != '/';
}

// Whether `folder` is `path` or lies above it.
bool HoldsOrIs(const std::string& folder, const std::string& path) {
    if (win::SamePath(folder, path)) {
        return true;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') {
        prefix.push_back('/');
    }
    return path.size() > prefix.size() && win::SamePath(path.substr(0, prefix.size()), prefix);
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(win::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ShellReason(int code) {
    // The shell's own codes (0x71 to 0x88, 0x10000 and above) have no system text.
    if ((code >= 0x71 && code <= 0x88) || code >= 0x10000) {
        return "シェルのエラー " + std::to_string(code);
    }
    return win::SystemErrorText(static_cast<DWORD>(code));
}

// Sends `path` to the bin through the shell. Empty on success, else the reason.
std::string ShellDelete(const std::string& path) {
    std::wstring from = win::Widen(path);
    from.push_back(L'\0');  // the list of names ends in two NULs
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = kMoveFlags;
    const int result = SHFileOperationW(&operation);
    if (result != 0) {
        return "ごみ箱に移せません (" + ShellReason(result) + ")。";
    }
    if (operation.fAnyOperationsAborted) {
        return "ごみ箱に移せません (操作が中止されました)。";
    }
    return {};
}

// What the entry at `path` is now, opened as itself (a reparse point is not followed): its
// volume serial, file ID and kind, and for a real folder the digest of everything below it
// under `key`. False when it cannot be read.
bool IdentityAt(const std::string& path, std::uint64_t key, EntryIdentity& identity) {
    DWORD code = 0;
    win::Handle entry = win::OpenEntry(path, code);
    win::FileIdentity now;
    if (!entry.Valid() || !win::IdentityOf(entry.Get(), now, code)) {
        return false;
    }
    identity = {};
    identity.device = now.volume;
    identity.inode = now.index;
    identity.type = win::EntryTypeOf(now.attributes);
    identity.zeroSize = identity.type == EntryType::File && now.size == 0;
    if (identity.type != EntryType::Directory) {
        return true;
    }
    const OwnedFd folder(win::DescriptorOf(std::move(entry)));
    if (!folder.Valid()) {
        return false;
    }
    const DigestResult digest = DigestFolderAt(folder.Get(), key);
    identity.digest = digest.digest;
    return digest.error == 0;
}

// Whether the volume serial `now` of an entry read in the bin (`inBin`) or at the item's place
// is the one recorded. Wine gives each drive letter a serial of its own, and an entry shows the
// serial of the drive whose folder holds it: an item in wine's bin (the freedesktop trash of the
// home, mostly outside the item's drive) shows another serial than at its place. That bin holds
// only entries of its own file system (wine moves by renaming), so there the file ID and kind
// stand for the item.
bool SameVolume(std::uint64_t now, std::uint64_t recorded, bool inBin) {
    return now == recorded || (inBin && win::UnderWine());
}

// Empty when the entry at `path` (in the bin: `inBin`) is the item `record` names (volume
// serial, file ID and kind; a folder's digest), else why not.
std::string OtherItemReason(const std::string& path, const TrashRecord& record, bool inBin) {
    EntryIdentity now;
    const EntryIdentity& recorded = record.identity;
    const bool read = IdentityAt(path, record.digestKey, now);
    if (!read && now.type != EntryType::Directory) {
        return "ごみ箱の項目が削除したときのものと違います。";
    }
    if (!SameVolume(now.device, recorded.device, inBin) || now.inode != recorded.inode ||
        now.type != recorded.type) {
        return "ごみ箱の項目が削除したときのものと違います。";
    }
    if (recorded.type == EntryType::Directory && (!read || now.digest != recorded.digest)) {
        return "ごみ箱のフォルダの中身が削除したときと違います。";
    }
    return {};
}

RestoreResult RestoreRefused(RestoreRefusal refusal, std::string reason) {
    RestoreResult result;
    result.error = std::move(reason);
    result.refusal = refusal;
    return result;
}

// The place whose bin behaviour one check stands for: the volume on Windows, the folder under
// wine (where one drive may span several file systems).
std::string PlaceOf(const std::string& folder) {
    if (win::UnderWine()) {
        return folder;
    }
    wchar_t volume[MAX_PATH + 1] = {};
    const std::wstring wide = win::Widen(folder);
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) {
        return folder;
    }
    return win::Narrow(volume);
}

}  // namespace

TrashEnvironment ProcessTrashEnvironment() {
    TrashEnvironment env;
    env.home = HomeFolder();
    return env;
}

std::string RecycleBin::FindMoved(const std::string& path) {
    std::vector<win::BinItem> items;
    std::string reason;
    if (!win::ListRecycleBin(items, reason)) {
        return {};
    }
    // The bin as it is now is what the next move is told apart from: a name that left the bin
    // since (an item put back) may be given again to the next item.
    std::set<std::string> now;
    std::string found;
    for (win::BinItem& item : items) {
        if (item.parsingName.empty()) {
            continue;  // an item the bin cannot name is never ours to record
        }
        if (seen_.count(item.parsingName) == 0 && win::SamePath(item.originalPath, path)) {
            found = item.parsingName;
        }
        now.insert(std::move(item.parsingName));
    }
    seen_ = std::move(now);
    return found;
}

std::string RecycleBin::UndoCheck(const std::string& folder) {
    const std::string place = PlaceOf(folder);
    if (auto it = checkedPlaces_.find(place); it != checkedPlaces_.end()) {
        return it->second;
    }
    const std::string probe =
        JoinPath(folder, ".kelvane-undo-check-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()));
    win::Handle file(CreateFileW(win::SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.Valid()) {
        // Not cached: the folder may take files later.
        return "ごみ箱から戻せる場所か確かめられません (" + win::SystemErrorText(GetLastError()) +
               ")。";
    }
    file.Reset();
    std::string reason = ShellDelete(probe);
    const std::string inBin = reason.empty() ? FindMoved(probe) : std::string();
    if (reason.empty() && inBin.empty()) {
        reason = "この場所の項目はごみ箱に入らず、元に戻せません。";
    } else if (reason.empty()) {
        std::string why;
        if (!win::RestoreBinItem(inBin, probe, why) || !Exists(probe)) {
            reason = "この場所の項目はごみ箱から元に戻せません。";
        }
    }
    DeleteFileW(win::SystemPath(probe).c_str());
    checkedPlaces_[place] = reason;
    return reason;
}

TrashResult RecycleBin::MoveToTrash(const std::string& path) {
    return MoveToTrashBelow(path, {});
}

TrashResult RecycleBin::MoveToTrashBelow(const std::string& path, const std::string& searchRoot) {
    return Send(path, searchRoot, {});
}

TrashResult RecycleBin::Send(const std::string& path, const std::string& searchRoot,
                             const std::function<std::string()>& lastCheck) {
    if (!AbsoluteItem(path)) {
        return Refused("ごみ箱に移せる項目のパスではありません。");
    }
    if (!searchRoot.empty() && HoldsOrIs(path, searchRoot)) {
        return Refused("検索場所を含むフォルダはごみ箱に移しません。");
    }
    if (!Exists(path)) {
        return Refused("項目がありません。");
    }
    const std::lock_guard lock(mutex_);
    if (!seenRead_) {
        FindMoved({});
        seenRead_ = true;
    }
    if (std::string reason = UndoCheck(FolderOf(path)); !reason.empty()) {
        return Refused(std::move(reason));
    }
    // What undo will require to find in the bin: read before the last check, since a folder's
    // digest may take a while. An identity that cannot be read leaves the item to go, as one
    // that never comes back (undo refuses a record without identity).
    TrashRecord record{kFolder, {}, path};
    record.digestKey = FolderDigestKey();
    record.identityKnown = IdentityAt(path, record.digestKey, record.identity);
    if (lastCheck) {
        if (std::string reason = lastCheck(); !reason.empty()) {
            return Refused(std::move(reason));
        }
    }
    if (std::string reason = ShellDelete(path); !reason.empty()) {
        return Refused(std::move(reason));
    }
    if (Exists(path)) {
        return Refused("ごみ箱に移せません (項目が元の場所に残っています)。");
    }
    prepared_.erase(std::remove(prepared_.begin(), prepared_.end(), path), prepared_.end());
    // The item new in the bin from that place; failing that (the bin listed nothing new from
    // there), the one from there whose entry is the item. Else the record says the name is not
    // known, and undo leaves the item there.
    record.nameInTrash = FindMoved(path);
    if (record.nameInTrash.empty()) {
        record.nameInTrash = FindInRecycleBin(record);
    }
    if (record.nameInTrash.empty()) {
        record.nameInTrash = kNameUnknown;
    }
    return {true, {}, std::move(record)};
}

void RecycleBin::PrepareBatch(const std::vector<std::string>& paths, const std::string&) {
    const std::lock_guard lock(mutex_);
    prepared_ = paths;
}

void RecycleBin::DiscardBatch() {
    const std::lock_guard lock(mutex_);
    prepared_.clear();
}

std::vector<TrashRecord> RecycleBin::PreparedRecords() {
    const std::lock_guard lock(mutex_);
    std::vector<TrashRecord> records;
    for (const std::string& path : prepared_) {
        records.emplace_back(kFolder, std::string(), path);
    }
    return records;
}

std::string FindInRecycleBin(const TrashRecord& reserved) {
    std::vector<win::BinItem> items;
    std::string reason;
    if (!reserved.identityKnown || !win::ListRecycleBin(items, reason)) {
        return {};
    }
    const EntryIdentity& recorded = reserved.identity;
    for (const win::BinItem& item : items) {
        if (item.parsingName.empty() || item.filePath.empty() ||
            !win::SamePath(item.originalPath, reserved.originalPath)) {
            continue;
        }
        // Volume serial, file ID and kind: a folder's digest is left to the undo.
        DWORD code = 0;
        const win::Handle entry = win::OpenEntry(item.filePath, code);
        win::FileIdentity now;
        if (entry.Valid() && win::IdentityOf(entry.Get(), now, code) &&
            SameVolume(now.volume, recorded.device, true) && now.index == recorded.inode &&
            win::EntryTypeOf(now.attributes) == recorded.type) {
            return item.parsingName;
        }
    }
    return {};
}

TrashResult RecycleBin::MoveEntryToTrash(int parentFd, const std::string& name,
                                         const std::string& originalPath,
                                         const std::string& searchRoot) {
    // The shell moves by path: the path must still lead to the entry held, checked after the
    // bin's own checks (which list the bin and may move a probe), right before the move.
    return Send(originalPath, searchRoot, [&]() -> std::string {
        DWORD code = 0;
        const win::Handle held =
            win::OpenRelative(win::HandleOf(parentFd), win::WidenText(name), false, code);
        const win::Handle named = win::OpenEntry(originalPath, code);
        win::FileIdentity a;
        win::FileIdentity b;
        if (!held.Valid() || !named.Valid() || !win::IdentityOf(held.Get(), a, code) ||
            !win::IdentityOf(named.Get(), b, code)) {
            return "項目を調べられません (" + win::SystemErrorText(code) + ")。";
        }
        if (a.volume != b.volume || a.index != b.index) {
            return "パスの途中にシンボリックリンクかファイルがあります。";
        }
        return {};
    });
}

// The record must keep the item's identity, its name in the bin and a place below its search
// root. The entry that holds the item in the bin must be that item before the bin's Restore
// command runs: an item whose entry cannot be told stays, as does one that is not that item.
// What came back is checked once more (something may have taken the entry's place in between):
// an item that is not the one goes back to the bin and stays there.
RestoreResult RestoreFromTrash(const TrashRecord& record) {
    if (!record.identityKnown) {
        return RestoreRefused(RestoreRefusal::NoIdentity,
                              "記録に項目の識別情報がないため、戻しません。");
    }
    const std::string& original = record.originalPath;
    if (record.trashFolder != RecycleBin::kFolder || !AbsoluteItem(original)) {
        return RestoreRefused(RestoreRefusal::BadRecord, "記録が正しくありません。");
    }
    // The move could not tell which item of the bin it made: none is taken for it.
    if (record.nameInTrash.empty() || record.nameInTrash == RecycleBin::kNameUnknown) {
        return RestoreRefused(RestoreRefusal::NotInTrash, kPlaceUnknown);
    }
    if (!record.searchRoot.empty() &&
        (!HoldsOrIs(record.searchRoot, original) || win::SamePath(record.searchRoot, original))) {
        return RestoreRefused(RestoreRefusal::OutsideRoot, "元の場所が検索場所の中にありません。");
    }
    if (Exists(original)) {
        return RestoreRefused(RestoreRefusal::PlaceTaken, "元の場所に別の項目があります。");
    }
    if (!Exists(FolderOf(original))) {
        return RestoreRefused(RestoreRefusal::FolderGone, "元のフォルダがありません。");
    }
    static std::mutex restoring;
    const std::lock_guard lock(restoring);
    std::string reason;
    RestoreRefusal checked = RestoreRefusal::None;
    const auto check = [&](const win::BinItem& item) -> std::string {
        if (item.filePath.empty()) {
            checked = RestoreRefusal::NotInTrash;
            return kPlaceUnknown;
        }
        std::string why = OtherItemReason(item.filePath, record, true);
        checked = why.empty() ? RestoreRefusal::None : RestoreRefusal::OtherItem;
        return why;
    };
    if (!win::RestoreBinItem(record.nameInTrash, original, reason, check)) {
        const RestoreRefusal refusal = checked != RestoreRefusal::None ? checked
                                       : reason == "ごみ箱にこの項目がありません。"
                                           ? RestoreRefusal::NotInTrash
                                           : RestoreRefusal::MoveFailed;
        return RestoreRefused(refusal, reason);
    }
    if (!Exists(original)) {
        return RestoreRefused(RestoreRefusal::MoveFailed,
                              "元の場所に戻せません (ごみ箱が項目を戻しませんでした)。");
    }
    if (std::string why = OtherItemReason(original, record, false); !why.empty()) {
        ShellDelete(original);
        return RestoreRefused(RestoreRefusal::OtherItem, std::move(why));
    }
    return {true, {}};
}

// The bin reserves nothing ahead of a move.
ReservedInfo DropUnusedReservation(const TrashRecord&) {
    return ReservedInfo::Gone;
}

}  // namespace kelvane
