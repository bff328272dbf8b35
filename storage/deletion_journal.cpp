#include "storage/deletion_journal.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include "platform/win/wide_path.h"
#else
#include <sys/file.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/trash_info.h"

namespace kelvane {

namespace {

constexpr std::string_view kFirstLineV1 = "KELVANE last-deletion 1";
constexpr std::string_view kFirstLine = "KELVANE last-deletion 2";
constexpr std::string_view kRunningFirstLine = "KELVANE deletion-running 1";
constexpr std::size_t kRecordFields = 10;

// Splits `line` at TABs into exactly N fields.
template <std::size_t N>
bool SplitFields(std::string_view line, std::string_view (&fields)[N]) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[N - 1] = line;
    return line.find('\t') == std::string_view::npos;
}

bool ParseNumber(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// One record: its ten fields, TAB-separated, without the newline.
std::string RecordLine(const TrashRecord& record) {
    std::string line = PercentEncodePath(record.trashFolder);
    for (const std::string* field :
         {&record.nameInTrash, &record.originalPath, &record.searchRoot}) {
        line += '\t';
        line += PercentEncodePath(*field);
    }
    if (!record.identityKnown) {
        return line + "\t-\t-\t-\t-\t-\t-";
    }
    const EntryIdentity& id = record.identity;
    for (const std::uint64_t number :
         {id.device, id.inode, static_cast<std::uint64_t>(id.type),
          std::uint64_t{id.zeroSize ? 1u : 0u}, id.digest, record.digestKey}) {
        line += '\t';
        line += std::to_string(number);
    }
    return line;
}

bool ParseRecord(std::string_view line, TrashRecord& record) {
    std::string_view fields[kRecordFields];
    if (!SplitFields(line, fields)) {
        return false;
    }
    record = {PercentDecode(fields[0]), PercentDecode(fields[1]), PercentDecode(fields[2])};
    record.searchRoot = PercentDecode(fields[3]);
    if (fields[4] == "-") {
        for (std::size_t i = 5; i < kRecordFields; ++i) {
            if (fields[i] != "-") {
                return false;
            }
        }
        return true;
    }
    std::uint64_t numbers[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (!ParseNumber(fields[4 + i], numbers[i])) {
            return false;
        }
    }
    if (numbers[2] > static_cast<std::uint64_t>(EntryType::Other) || numbers[3] > 1) {
        return false;
    }
    record.identity = {numbers[0], numbers[1], numbers[4], static_cast<EntryType>(numbers[2]),
                       numbers[3] == 1};
    record.digestKey = numbers[5];
    record.identityKnown = true;
    return true;
}

// A line of the first format: trash folder, name and original path, no identity.
bool ParseRecordV1(std::string_view line, TrashRecord& record) {
    std::string_view fields[3];
    if (!SplitFields(line, fields)) {
        return false;
    }
    record = {PercentDecode(fields[0]), PercentDecode(fields[1]), PercentDecode(fields[2])};
    return true;
}

}  // namespace

std::string DeletionJournalPath(const std::string& xdgStateHome, const std::string& home) {
    if (!xdgStateHome.empty() && xdgStateHome[0] == '/') {
        return xdgStateHome + "/kelvane/last-deletion";
    }
    if (home.empty() || home[0] != '/') {
        return {};
    }
    return home + "/.local/state/kelvane/last-deletion";
}

std::string DeletionJournalPath() {
#ifdef _WIN32
    // Windows: beside the fallback settings, %APPDATA%/kelvane/last-deletion.
    const std::string appData = AppDataFolder();
    return appData.empty() ? std::string() : appData + "/kelvane/last-deletion";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    return DeletionJournalPath(state != nullptr ? state : "", HomeFolder());
#endif
}

std::string DeletionJournalText(const std::vector<TrashRecord>& moved) {
    std::string text(kFirstLine);
    text += '\n';
    for (const TrashRecord& record : moved) {
        text += RecordLine(record);
        text += '\n';
    }
    return text;
}

bool ParseDeletionJournal(const std::string& text, std::vector<TrashRecord>& moved) {
    moved.clear();
    std::string_view rest = text;
    bool first = true;
    bool v1 = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return false;  // cut short
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kFirstLine && line != kFirstLineV1) {
                return false;
            }
            v1 = line == kFirstLineV1;
            first = false;
            continue;
        }
        TrashRecord record;
        if (!(v1 ? ParseRecordV1(line, record) : ParseRecord(line, record))) {
            return false;
        }
        moved.push_back(std::move(record));
    }
    return !first;
}

UndoOutcome UndoDeletion(
    const std::vector<TrashRecord>& moved, const std::string& journal, bool save,
    const std::function<void(std::size_t index, const RestoreResult& result)>& each) {
    UndoOutcome outcome;
    for (std::size_t k = moved.size(); k-- > 0;) {
        const RestoreResult result = RestoreFromTrash(moved[k]);
        (result.ok ? outcome.restored : outcome.stayed).push_back(k);
        if (each) {
            each(k, result);
        }
    }
    // Gathered last first: turned round once into the order they moved.
    std::reverse(outcome.stayed.begin(), outcome.stayed.end());
    outcome.kept.reserve(outcome.stayed.size());
    for (const std::size_t k : outcome.stayed) {
        outcome.kept.push_back(moved[k]);
    }
    if (save) {
        outcome.saved = SaveDeletionJournal(journal, outcome.kept, outcome.error);
    }
    return outcome;
}

bool SaveDeletionJournal(const std::string& path, const std::vector<TrashRecord>& moved,
                         int& error) {
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    return MakeFolders(FolderOf(path), error) &&
           ReplaceFile(path, DeletionJournalText(moved), error);
}

bool LoadDeletionJournal(const std::string& path, std::vector<TrashRecord>& moved, int& error) {
    std::string text;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    if (ReadWholeFile(path, text, error) != ReadOutcome::Complete) {
        return false;
    }
    if (!ParseDeletionJournal(text, moved)) {
        error = EINVAL;
        return false;
    }
    error = 0;
    return true;
}

std::string DeletionLockPath(const std::string& journal) {
    return journal + ".lock";
}

std::string RunningJournalPath(const std::string& journal) {
    return journal + ".running";
}

namespace {

// The few calls the journal written ahead and the lock make differently on each system. Paths
// are the program's own (UTF-8); descriptors are owned by the caller.
#ifdef _WIN32
OwnedFd CreateRunningFile(const std::string& path, int& error) {
    win::Handle file(CreateFileW(win::SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return OwnedFd(-1);
    }
    OwnedFd fd(win::DescriptorOf(std::move(file)));
    if (!fd.Valid()) {
        error = EMFILE;
    }
    return fd;
}

// One WriteFile on the handle behind `fd` (the runtime's own write would follow its mode).
ssize_t WriteJournal(int fd, const void* data, std::size_t size) {
    DWORD wrote = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(win::HandleOf(fd), data, count, &wrote, nullptr)) {
        errno = win::ErrnoFrom(GetLastError());
        return -1;
    }
    return static_cast<ssize_t>(wrote);
}

bool FlushToDisk(int fd, int& error) {
    if (!FlushFileBuffers(win::HandleOf(fd))) {
        error = win::ErrnoFrom(GetLastError());
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(win::SystemPath(path).c_str());
}
#else
OwnedFd CreateRunningFile(const std::string& path, int& error) {
    OwnedFd fd(
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        error = errno;
        return fd;
    }
    // The file's name reaches the disk with its first batch.
    const OwnedFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        fsync(folder.Get());
    }
    return fd;
}

ssize_t WriteJournal(int fd, const void* data, std::size_t size) {
    return WriteSome(fd, data, size);
}

bool FlushToDisk(int fd, int& error) {
    if (fdatasync(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}
#endif

// What a journal written ahead recorded: the reservations (the later line of one named twice
// standing) and the moves. False when the text is not such a journal.
bool ParseRunningJournal(std::string_view rest, std::vector<TrashRecord>& reserved,
                         std::vector<TrashRecord>& moved) {
    bool first = true;
    // A last line without its newline was cut by the end of the run: it is left out.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            if (line != kRunningFirstLine) {
                return false;
            }
            first = false;
            continue;
        }
        TrashRecord record;
        if (line.size() < 2 || line[1] != '\t' || (line[0] != 'R' && line[0] != 'M') ||
            !ParseRecord(line.substr(2), record)) {
            continue;
        }
        if (line[0] == 'M') {
            moved.push_back(std::move(record));
            continue;
        }
        // A reservation is named once as it is made, then again with its identity once the
        // batch is ready: the later line stands.
        const auto known = std::find(reserved.begin(), reserved.end(), record);
        if (known == reserved.end()) {
            reserved.push_back(std::move(record));
        } else if (record.identityKnown) {
            *known = std::move(record);
        }
    }
    return !first;
}

#ifdef _WIN32
// The bin reserves nothing: a reservation names only the item's original place and the
// identity it had to have. One the run did not record as moved and that is no longer at its
// place may have moved right before the run ended: the item the bin holds from that place, when
// its entry there is that item, is taken in with that identity (undo checks it again, a
// folder's digest too). Nothing is removed.
void ResolveReservations(const std::vector<TrashRecord>& reserved, std::vector<TrashRecord>& moved,
                         JournalRecovery&) {
    for (const TrashRecord& record : reserved) {
        const bool recorded = std::any_of(moved.begin(), moved.end(), [&](const TrashRecord& m) {
            return m.trashFolder == record.trashFolder &&
                   win::SamePath(m.originalPath, record.originalPath);
        });
        if (recorded || !record.identityKnown || PathExists(record.originalPath)) {
            continue;
        }
        std::string name = FindInRecycleBin(record);
        if (!name.empty()) {
            moved.push_back(record);
            moved.back().nameInTrash = std::move(name);
        }
    }
}
#else
// Each info file reserved whose item never moved is removed; one whose item is in the trash
// now is taken in when the reservation carried the item's identity.
void ResolveReservations(const std::vector<TrashRecord>& reserved, std::vector<TrashRecord>& moved,
                         JournalRecovery& recovery) {
    for (const TrashRecord& record : reserved) {
        if (std::find(moved.begin(), moved.end(), record) != moved.end()) {
            continue;
        }
        switch (DropUnusedReservation(record)) {
            case ReservedInfo::Removed:
                ++recovery.reservationsDropped;
                break;
            case ReservedInfo::ItemInTrash:
                // Moved, and the run ended before it said so: it comes back only if it is
                // the item the run was to move (the identity reserved with it). A reservation
                // named without identity ended before its batch was ready, so before any move
                // of it: what is in files/ under its name is not the run's.
                if (record.identityKnown) {
                    moved.push_back(record);
                }
                break;
            case ReservedInfo::Gone:
            case ReservedInfo::Kept:
                break;
        }
    }
}
#endif

// Makes the folder of the journal, where its lock file lies; false with `error` set.
bool LockFolderReady(const std::string& journal, int& error) {
    if (journal.empty()) {
        error = ENOENT;
        return false;
    }
    return MakeFolders(FolderOf(journal), error);
}

}  // namespace

#ifdef _WIN32
// The lock is a byte range lock (LockFileEx) on the lock file, held by the descriptor's handle.
OwnedFd LockDeletions(const std::string& journal, int& error) {
    if (!LockFolderReady(journal, error)) {
        return OwnedFd(-1);
    }
    win::Handle file(CreateFileW(win::SystemPath(DeletionLockPath(journal)).c_str(),
                                 GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        error = win::ErrnoFrom(GetLastError());
        return OwnedFd(-1);
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                    &whole)) {
        const DWORD code = GetLastError();
        error = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                         : win::ErrnoFrom(code);
        return OwnedFd(-1);
    }
    OwnedFd fd(win::DescriptorOf(std::move(file)));
    error = fd.Valid() ? 0 : EMFILE;
    return fd;
}
#else
OwnedFd LockDeletions(const std::string& journal, int& error) {
    if (!LockFolderReady(journal, error)) {
        return OwnedFd(-1);
    }
    OwnedFd fd(
        open(DeletionLockPath(journal).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        error = errno;
        return fd;
    }
    while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            error = errno == EAGAIN ? EWOULDBLOCK : errno;
            return OwnedFd(-1);
        }
    }
    error = 0;
    return fd;
}
#endif

DeletionJournalWriter::DeletionJournalWriter(std::string journal) : journal_(std::move(journal)) {}

DeletionJournalWriter::~DeletionJournalWriter() = default;

bool DeletionJournalWriter::Append(const std::string& text) {
    if (error_ != 0) {
        return false;
    }
    if (!fd_.Valid()) {
        if (journal_.empty()) {
            error_ = ENOENT;
            return false;
        }
        int error = 0;
        if (!MakeFolders(FolderOf(journal_), error)) {
            error_ = error;
            return false;
        }
        fd_ = CreateRunningFile(RunningJournalPath(journal_), error);
        if (!fd_.Valid()) {
            error_ = error;
            return false;
        }
        std::string first(kRunningFirstLine);
        first += '\n';
        if (!Append(first)) {
            return false;
        }
    }
    int error = 0;
    if (!WriteAll(fd_.Get(), text, error, WriteJournal)) {
        error_ = error;
        return false;
    }
    return true;
}

void DeletionJournalWriter::Reserved(const std::vector<TrashRecord>& records) {
    std::string text;
    for (const TrashRecord& record : records) {
        text += "R\t";
        text += RecordLine(record);
        text += '\n';
    }
    // One flush a batch: the moves of the batch before and the reservations of this one.
    int error = 0;
    if (Append(text) && !FlushToDisk(fd_.Get(), error)) {
        error_ = error;
    }
}

void DeletionJournalWriter::Reserving(const TrashRecord& record) {
    Append("R\t" + RecordLine(record) + "\n");
}

void DeletionJournalWriter::Moved(const TrashRecord& record) {
    Append("M\t" + RecordLine(record) + "\n");
}

bool DeletionJournalWriter::Finish(const std::vector<TrashRecord>& moved, int& error) {
    error = 0;
    if (!moved.empty() && !SaveDeletionJournal(journal_, moved, error)) {
        if (fd_.Valid()) {
            int ignored = 0;
            FlushToDisk(fd_.Get(), ignored);
        }
        return false;
    }
    if (fd_.Valid()) {
        fd_ = OwnedFd(-1);
        RemoveFile(RunningJournalPath(journal_));
    }
    return true;
}

JournalRecovery RecoverDeletionJournal(const std::string& journal) {
    JournalRecovery recovery;
    if (journal.empty()) {
        return recovery;
    }
    const std::string running = RunningJournalPath(journal);
    std::string text;
    int error = 0;
    if (ReadWholeFile(running, text, error) != ReadOutcome::Complete) {
        if (error != ENOENT) {
            recovery.error = error;
        }
        return recovery;
    }
    std::vector<TrashRecord> reserved;
    std::vector<TrashRecord> moved;
    if (!ParseRunningJournal(text, reserved, moved)) {
        recovery.error = EINVAL;
        return recovery;  // not ours: left as it is
    }
    ResolveReservations(reserved, moved, recovery);
    recovery.moved = moved.size();
    if (!moved.empty() && !SaveDeletionJournal(journal, moved, error)) {
        recovery.error = error;
        return recovery;  // the journal written ahead stays for the next try
    }
    RemoveFile(running);
    return recovery;
}

DeletionStart BeginDeletion(const std::string& journal) {
    DeletionStart start;
    start.lock = LockDeletions(journal, start.lockError);
    if (start.lockError == EWOULDBLOCK) {
        start.busy = true;
        start.lockError = 0;
        return start;
    }
    start.recovery = RecoverDeletionJournal(journal);
    return start;
}

}  // namespace kelvane
