// The rows of the result list as the search makes them: their texts packed in shared blocks,
// their facts, and their paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/entry_identity.h"
#include "platform/path_kind.h"

namespace kelvane {

enum class DeleteReason : std::int32_t {
    EmptyDirectory = 1,
    ZeroSizeFile = 2,
    LoneFile = 3,
    ForcedTarget = 4,
};

// The reason text shown in the list (UTF-8).
std::string_view ReasonText(DeleteReason reason);

class TextBlock;

// What the search measured of a row's entry: what Delete would move with it.
struct RowFacts {
    // A file row: its size. A folder row: the total size of every regular file below it.
    std::uint64_t bytes = 0;
    // The entries that would move: 1 for a file row; for a folder row the folder and every
    // entry below it.
    std::uint64_t entries = 1;
    // A folder row: the path below the folder (names joined by '/') of the first entry in it
    // that a NODEL rule matches, or empty. Such a folder never moves whole.
    std::string_view keptBelow;
    // The entry's modification time in seconds since 1970 (UTC), as the search's walk saw it:
    // a file's from its listing, a folder's from the opening of the folder. 0 when unknown.
    std::int64_t modified = 0;
};

// The fixed fields of the records that hold a row's texts (the whole layout is at TextBlock,
// in engine/row_store.cpp): here so that the name and the folder, which every sort and compare
// reads, are read in place.
namespace row_record {
inline constexpr std::size_t kFolderHeader = 8 + 8 + 4;  // block, device, text length
inline constexpr std::size_t kFolderLengthAt = 16;
inline constexpr std::size_t kRowHeader = 4 + 2;  // distance back to folder record, name length
inline constexpr std::size_t kNameLengthAt = 4;

// Records are packed without alignment: read with memcpy.
template <typename T>
T ReadAt(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A row record's folder record: both lie in one block, the folder's first.
inline const char* FolderRecordOf(const char* record) {
    return record - ReadAt<std::uint32_t>(record);
}
}  // namespace row_record

// One delete candidate. `Name()` is empty exactly for a directory row and never holds a '/';
// `Folder()` always ends in '/' and for a directory row is the directory itself. Folder
// followed by name is the entry's path (a directory's with a trailing '/').
//
// A row is one word (8 bytes): its texts lie in a shared block (see RowWriter), where the rows of
// one folder share one copy of the folder text; the row holds a counted reference to that block, so
// a copy of a row stays valid wherever it goes. The identity (what the search saw of the entry, for
// the deletion run's re-check) is kept beside the texts: the device with the folder text, the inode
// with the name, the digest of a directory row in place of its name. Thread: a row may be made on
// one thread and used on another once handed over; its copies on two threads may be destroyed
// concurrently.
class DeleteCandidate {
  public:
    DeleteCandidate() = default;
    // A row with texts of its own (tests, benchmarks, rows read back from text). `name` is
    // at most 65,535 bytes.
    DeleteCandidate(bool checked, std::string_view name, std::string_view folder,
                    DeleteReason reason = DeleteReason::EmptyDirectory,
                    const EntryIdentity& identity = {}, const RowFacts& facts = {});
    DeleteCandidate(const DeleteCandidate& other);
    DeleteCandidate(DeleteCandidate&& other) noexcept;
    DeleteCandidate& operator=(const DeleteCandidate& other);
    DeleteCandidate& operator=(DeleteCandidate&& other) noexcept;
    ~DeleteCandidate();

    std::string_view Name() const;
    std::string_view Folder() const;
    bool Checked() const { return (word_ & kChecked) != 0; }
    void SetChecked(bool checked) { word_ = checked ? word_ | kChecked : word_ & ~kChecked; }
    DeleteReason Reason() const {
        return static_cast<DeleteReason>((word_ >> kReasonShift) & kReasonBits);
    }
    // Device and inode of the entry, its kind, whether it was an empty regular file, and
    // for a directory row the FolderDigest of everything below it (a forced folder is walked
    // once for it too; 0 when the search could not read the folder to its end).
    EntryIdentity Identity() const;
    bool IsDirectory() const { return Name().empty(); }
    // What would move with the row, as the search saw it (see RowFacts). Bytes() is what the
    // preview and the end of a deletion add up.
    std::uint64_t Bytes() const;
    std::uint64_t Entries() const;
    // The modification time the search saw (see RowFacts), in seconds; 0 when unknown.
    std::int64_t Modified() const;
    // A folder row: the entry below it that a NODEL rule keeps (see RowFacts), or empty.
    std::string_view KeptBelow() const;
    // Same texts, tick and reason: what the list shows (the identity is not compared).
    bool operator==(const DeleteCandidate& other) const;

    // Where the record and its folder's record lie (for prefetching a little ahead while
    // sorting); the folder's only when Record() is not null.
    const void* Record() const { return RecordText(); }
    const void* FolderRecord() const { return row_record::FolderRecordOf(RecordText()); }

  private:
    friend class RowWriter;
    void Release();

    // The word: the address of the row's record (in a TextBlock; 0 for a row with empty
    // texts) in the low 56 bits, which is where every address of a program's heap lies on the
    // 64-bit systems the program runs on (TextBlock::Create checks it); the top byte holds
    // the tick, the reason (3 bits), the kind (2 bits) and whether the entry was an empty
    // regular file.
    static constexpr int kReasonShift = 56;
    static constexpr std::uint64_t kReasonBits = 7;
    static constexpr int kTypeShift = 59;
    static constexpr std::uint64_t kTypeBits = 3;
    static constexpr std::uint64_t kZeroSize = std::uint64_t{1} << 61;
    static constexpr std::uint64_t kChecked = std::uint64_t{1} << 63;
    static constexpr std::uint64_t kAddress = (std::uint64_t{1} << kReasonShift) - 1;
    static constexpr std::uint64_t Flags(bool checked, DeleteReason reason, EntryType type,
                                         bool zeroSize) {
        return (checked ? kChecked : 0) | (zeroSize ? kZeroSize : 0) |
               (static_cast<std::uint64_t>(reason) & kReasonBits) << kReasonShift |
               (static_cast<std::uint64_t>(type) & kTypeBits) << kTypeShift;
    }
    const char* RecordText() const {
        return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word_ & kAddress));
    }
    void SetRecordText(const char* record) {
        word_ = (word_ & ~kAddress) |
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
    }

    std::uint64_t word_ = Flags(true, DeleteReason::EmptyDirectory, EntryType::File, false);
};

inline std::string_view DeleteCandidate::Name() const {
    using namespace row_record;
    const char* record = RecordText();
    if (record == nullptr) {
        return {};
    }
    return {record + kRowHeader, ReadAt<std::uint16_t>(record + kNameLengthAt)};
}

inline std::string_view DeleteCandidate::Folder() const {
    using namespace row_record;
    const char* record = RecordText();
    if (record == nullptr) {
        return {};
    }
    const char* folder = FolderRecordOf(record);
    return {folder + kFolderHeader, ReadAt<std::uint32_t>(folder + kFolderLengthAt)};
}

// Makes the rows of one search (worker thread): writes their texts into blocks of about
// 64 KiB, one copy of a folder text per block. Thread: one thread.
class RowWriter {
  public:
    RowWriter() = default;
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // Remembers which record of the current block holds a folder's text; owned by the
    // caller, one per folder (a stale one is simply written again).
    struct FolderSlot {
        std::uint64_t block = 0;  // serial of the block the record is in; 0: none
        const char* record = nullptr;
    };

    // A row in the folder `folder` (ending in '/'), named `name` (empty for a directory row,
    // whose folder is the directory itself). `identity.device` is stored with the folder text.
    DeleteCandidate Make(std::string_view folder, FolderSlot& slot, std::string_view name,
                         bool checked, DeleteReason reason, const EntryIdentity& identity,
                         const RowFacts& facts = {});

  private:
    // Makes room for `bytes` in the block being filled, starting a new one if need be.
    void Ensure(std::size_t bytes);
    TextBlock* block_ = nullptr;  // the block being filled (one reference held)
    std::uint64_t serial_ = 0;
};

// The row path of a row: folder followed by name, with a directory's trailing '/' dropped.
// Returns PathIs::Directory when the joined text ended in '/', else PathIs::File. The root
// directory "/" would become the empty text; it is never a row (the search root itself is never
// listed).
PathIs CandidatePath(const DeleteCandidate& row, std::string& path);
std::string CandidatePath(const DeleteCandidate& row);

}  // namespace kelvane
