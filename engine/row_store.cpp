#include "engine/row_store.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvane {

// A block of row texts, freed with the last row that refers to it. Its records:
//   folder: [TextBlock* 8][device 8][length 4][text]
//   row:    [back 4][name length 2][name][inode][bytes][modified], or for a directory row
//           [back 4][0 2][digest 8][inode][bytes][modified][entries][kept length][kept]
// where back is the distance from the folder's record (of the same block) to the row's, and
// the inode, bytes, entries and the kept length are unsigned numbers of 7 bits a byte (the low
// bits first, the high bit set on every byte but the last): most rows are empty files and
// empty folders, whose numbers take one byte each. The modification time in seconds is
// written the same way zigzagged (0, -1, 1, -2, ... as 0, 1, 2, 3, ...), five bytes for the
// present decades.
// A row record refers only to a folder record of its own block. Records are read with
// memcpy: they are packed without alignment.
class TextBlock {
  public:
    static TextBlock* Create(std::size_t capacity) {
        void* memory = std::malloc(sizeof(TextBlock) + capacity);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        // A row keeps its record's address in 56 bits (see DeleteCandidate): user addresses
        // on the 64-bit systems the program runs on stay far below that.
        const auto end = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(memory)) +
                         sizeof(TextBlock) + capacity;
        if ((end >> 56) != 0) {
            std::abort();
        }
        return new (memory) TextBlock(capacity);
    }
    void Acquire() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~TextBlock();
            std::free(this);
        }
    }
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    std::size_t Free() const { return capacity_ - used_; }
    char* Take(std::size_t bytes) {
        char* at = Data() + used_;
        used_ += bytes;
        return at;
    }

  private:
    explicit TextBlock(std::size_t capacity) : capacity_(capacity) {}
    std::atomic<std::uint32_t> refs_{1};
    std::size_t capacity_;
    std::size_t used_ = 0;
};

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
using row_record::kFolderHeader;
using row_record::kNameLengthAt;
using row_record::kRowHeader;
using row_record::ReadAt;

template <typename T>
void WriteAt(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

using row_record::FolderRecordOf;
TextBlock* BlockOf(const char* record) {
    return ReadAt<TextBlock*>(FolderRecordOf(record));
}

std::size_t FolderRecordSize(std::string_view folder) {
    return kFolderHeader + folder.size();
}

std::size_t NumberSize(std::uint64_t value) {
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

char* WriteNumber(char* at, std::uint64_t value) {
    while (value >= 0x80) {
        *at++ = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

const char* ReadNumber(const char* at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return at;
        }
    }
}

std::uint64_t Zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t Unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Reads past one number.
const char* SkipNumber(const char* at) {
    while ((static_cast<unsigned char>(*at) & 0x80) != 0) {
        ++at;
    }
    return at + 1;
}

std::string_view KeptText(const RowFacts& facts) {
    return facts.keptBelow.substr(0, UINT16_MAX);
}

std::size_t RowRecordSize(std::string_view name, std::uint64_t inode, const RowFacts& facts) {
    std::size_t size = kRowHeader + (name.empty() ? sizeof(std::uint64_t) : name.size()) +
                       NumberSize(inode) + NumberSize(facts.bytes) +
                       NumberSize(Zigzag(facts.modified));
    if (name.empty()) {
        const std::string_view kept = KeptText(facts);
        size += NumberSize(facts.entries) + NumberSize(kept.size()) + kept.size();
    }
    return size;
}

char* WriteFolderRecord(char* at, TextBlock* block, std::string_view folder, std::uint64_t device) {
    WriteAt(at, block);
    WriteAt(at + 8, device);
    WriteAt(at + 16, static_cast<std::uint32_t>(folder.size()));
    std::memcpy(at + kFolderHeader, folder.data(), folder.size());
    return at;
}

char* WriteRowRecord(char* at, const char* folderRecord, std::string_view name,
                     const EntryIdentity& identity, const RowFacts& facts) {
    WriteAt(at, static_cast<std::uint32_t>(at - folderRecord));
    WriteAt(at + kNameLengthAt, static_cast<std::uint16_t>(name.size()));
    if (name.empty()) {
        WriteAt(at + kRowHeader, identity.digest);
        char* next = WriteNumber(at + kRowHeader + sizeof(std::uint64_t), identity.inode);
        next = WriteNumber(next, facts.bytes);
        next = WriteNumber(next, Zigzag(facts.modified));
        const std::string_view kept = KeptText(facts);
        next = WriteNumber(next, facts.entries);
        next = WriteNumber(next, kept.size());
        if (!kept.empty()) {
            std::memcpy(next, kept.data(), kept.size());
        }
    } else {
        std::memcpy(at + kRowHeader, name.data(), name.size());
        char* next = WriteNumber(at + kRowHeader + name.size(), identity.inode);
        WriteNumber(WriteNumber(next, facts.bytes), Zigzag(facts.modified));
    }
    return at;
}

// The numbers behind a row record's name or digest: the inode first.
const char* InodeOf(const char* record) {
    const std::uint16_t nameLength = ReadAt<std::uint16_t>(record + kNameLengthAt);
    return record + kRowHeader + (nameLength == 0 ? sizeof(std::uint64_t) : nameLength);
}

// The numbers after the inode: size, time, and for a directory row its entries and kept text.
const char* FactsOf(const char* record) {
    return SkipNumber(InodeOf(record));
}

}  // namespace

// Rows are most of a search's memory.
static_assert(sizeof(DeleteCandidate) == 8);

DeleteCandidate::DeleteCandidate(bool checked, std::string_view name, std::string_view folder,
                                 DeleteReason reason, const EntryIdentity& identity,
                                 const RowFacts& facts)
    : word_(Flags(checked, reason, identity.type, identity.zeroSize)) {
    name = name.substr(0, UINT16_MAX);
    const std::size_t rowBytes = RowRecordSize(name, identity.inode, facts);
    TextBlock* block = TextBlock::Create(FolderRecordSize(folder) + rowBytes);
    const char* folderRecord =
        WriteFolderRecord(block->Take(FolderRecordSize(folder)), block, folder, identity.device);
    SetRecordText(WriteRowRecord(block->Take(rowBytes), folderRecord, name, identity, facts));
}

DeleteCandidate::DeleteCandidate(const DeleteCandidate& other) : word_(other.word_) {
    if (RecordText() != nullptr) {
        BlockOf(RecordText())->Acquire();
    }
}

DeleteCandidate::DeleteCandidate(DeleteCandidate&& other) noexcept : word_(other.word_) {
    other.word_ &= ~kAddress;
}

DeleteCandidate& DeleteCandidate::operator=(const DeleteCandidate& other) {
    if (this != &other) {
        DeleteCandidate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DeleteCandidate& DeleteCandidate::operator=(DeleteCandidate&& other) noexcept {
    if (this != &other) {
        Release();
        word_ = other.word_;
        other.word_ &= ~kAddress;
    }
    return *this;
}

DeleteCandidate::~DeleteCandidate() {
    Release();
}

void DeleteCandidate::Release() {
    if (RecordText() != nullptr) {
        BlockOf(RecordText())->Release();
        word_ &= ~kAddress;
    }
}

EntryIdentity DeleteCandidate::Identity() const {
    EntryIdentity identity;
    identity.type = static_cast<EntryType>((word_ >> kTypeShift) & kTypeBits);
    identity.zeroSize = (word_ & kZeroSize) != 0;
    if (RecordText() != nullptr) {
        identity.device = ReadAt<std::uint64_t>(FolderRecordOf(RecordText()) + 8);
        ReadNumber(InodeOf(RecordText()), identity.inode);
        if (ReadAt<std::uint16_t>(RecordText() + kNameLengthAt) == 0) {
            identity.digest = ReadAt<std::uint64_t>(RecordText() + kRowHeader);
        }
    }
    return identity;
}

std::uint64_t DeleteCandidate::Bytes() const {
    std::uint64_t bytes = 0;
    if (RecordText() != nullptr) {
        ReadNumber(FactsOf(RecordText()), bytes);
    }
    return bytes;
}

std::int64_t DeleteCandidate::Modified() const {
    std::uint64_t modified = 0;
    if (RecordText() != nullptr) {
        ReadNumber(SkipNumber(FactsOf(RecordText())), modified);
    }
    return Unzigzag(modified);
}

std::uint64_t DeleteCandidate::Entries() const {
    std::uint64_t entries = 1;
    if (RecordText() != nullptr && ReadAt<std::uint16_t>(RecordText() + kNameLengthAt) == 0) {
        ReadNumber(SkipNumber(SkipNumber(FactsOf(RecordText()))), entries);
    }
    return entries;
}

std::string_view DeleteCandidate::KeptBelow() const {
    if (RecordText() == nullptr || ReadAt<std::uint16_t>(RecordText() + kNameLengthAt) != 0) {
        return {};
    }
    const char* at = SkipNumber(SkipNumber(SkipNumber(FactsOf(RecordText()))));
    std::uint64_t length = 0;
    at = ReadNumber(at, length);
    return {at, static_cast<std::size_t>(length)};
}

bool DeleteCandidate::operator==(const DeleteCandidate& other) const {
    return Checked() == other.Checked() && Reason() == other.Reason() && Name() == other.Name() &&
           Folder() == other.Folder();
}

RowWriter::~RowWriter() {
    if (block_ != nullptr) {
        block_->Release();
    }
}

void RowWriter::Ensure(std::size_t bytes) {
    if (block_ != nullptr && block_->Free() >= bytes) {
        return;
    }
    if (block_ != nullptr) {
        block_->Release();
    }
    block_ = TextBlock::Create(std::max(kBlockBytes, bytes));
    ++serial_;
}

DeleteCandidate RowWriter::Make(std::string_view folder, FolderSlot& slot, std::string_view name,
                                bool checked, DeleteReason reason, const EntryIdentity& identity,
                                const RowFacts& facts) {
    name = name.substr(0, UINT16_MAX);
    const std::size_t rowBytes = RowRecordSize(name, identity.inode, facts);
    if (block_ == nullptr || slot.block != serial_ || block_->Free() < rowBytes) {
        // The folder text goes into the block the row record will be in.
        const std::size_t folderBytes = FolderRecordSize(folder);
        Ensure(folderBytes + rowBytes);
        slot.record = WriteFolderRecord(block_->Take(folderBytes), block_, folder, identity.device);
        slot.block = serial_;
    }
    DeleteCandidate row;
    row.word_ = DeleteCandidate::Flags(checked, reason, identity.type, identity.zeroSize);
    row.SetRecordText(WriteRowRecord(block_->Take(rowBytes), slot.record, name, identity, facts));
    block_->Acquire();
    return row;
}

namespace {

constexpr std::string_view kReasonUtf8[] = {
    "空のディレクトリ",
    "サイズが０バイト",
    "単独のファイル",
    "強制削除対象",
};

std::size_t ReasonIndex(DeleteReason reason) {
    switch (reason) {
        case DeleteReason::EmptyDirectory:
            return 0;
        case DeleteReason::ZeroSizeFile:
            return 1;
        case DeleteReason::LoneFile:
            return 2;
        case DeleteReason::ForcedTarget:
            return 3;
    }
    return 3;  // any other code shows the fourth text
}

}  // namespace

std::string_view ReasonText(DeleteReason reason) {
    return kReasonUtf8[ReasonIndex(reason)];
}

PathIs CandidatePath(const DeleteCandidate& row, std::string& path) {
    path.assign(row.Folder());
    path.append(row.Name());
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
        return PathIs::Directory;
    }
    return PathIs::File;
}

std::string CandidatePath(const DeleteCandidate& row) {
    std::string path;
    CandidatePath(row, path);
    return path;
}

}  // namespace kelvane
