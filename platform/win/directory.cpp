// Windows: folders are listed from an open handle (GetFileInformationByHandleEx with
// FileIdBothDirectoryInfo), which gives every entry's file ID with its name and attributes,
// "." and ".." first as the system returns them. A reparse point (junction, symbolic link,
// mounted volume) is an entry of its own and never entered.
#include "platform/directory.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/folder_open.h"
#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

// One system call fills this buffer with as many entry records as fit, so most Next calls need no
// system call.
constexpr std::size_t kBufferSize = 64 * 1024;

// Owns the open folder handle and hands out its entries one at a time. The records of one batch
// lie in buffer_, and at_ points at the next one to give; null means that a new batch must be
// fetched first.
class WinReader final : public DirectoryReader {
  public:
    WinReader(win::Handle folder, const win::FileIdentity& identity)
        : folder_(std::move(folder)), identity_(identity), buffer_(kBufferSize) {}

    // False means either the end or a failure; Error() tells them apart, as it stays 0 at a normal
    // end.
    bool Next(DirEntry& entry) override {
        if (at_ == nullptr && !Fill()) {
            return false;
        }
        const auto* info = static_cast<const FILE_ID_BOTH_DIR_INFO*>(at_);
        Describe(*info, entry);
        // The offset counts bytes from the start of this record, not of the buffer, and 0 marks
        // the last record of the batch. With at_ null the next call goes back to Fill.
        at_ = info->NextEntryOffset == 0 ? nullptr
                                         : static_cast<const char*>(at_) + info->NextEntryOffset;
        return true;
    }
    int Error() const override { return error_; }
    std::uint64_t Device() const override { return identity_.volume; }
    std::uint64_t Inode() const override { return identity_.index; }
    HANDLE Folder() const { return folder_.Get(); }

  private:
    bool Fill() {
        if (ended_) {
            return false;
        }
        // The first call uses the restart class, so the listing begins at the first entry even if
        // the handle's position was moved before. Later calls must use the other class, or the
        // same batch would come back without end.
        const FILE_INFO_BY_HANDLE_CLASS kind =
            started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
        started_ = true;
        if (!GetFileInformationByHandleEx(folder_.Get(), kind, buffer_.data(),
                                          static_cast<DWORD>(buffer_.size()))) {
            const DWORD code = GetLastError();
            // Set for failures too, so further calls return false without asking the system again
            // and the first error is kept.
            ended_ = true;
            if (code != ERROR_NO_MORE_FILES) {
                error_ = win::ErrnoFrom(code);
            }
            return false;
        }
        at_ = buffer_.data();
        return true;
    }

    void Describe(const FILE_ID_BOTH_DIR_INFO& info, DirEntry& entry) const {
        // FileNameLength is in bytes and the name has no ending null: 10 bytes are 5 characters.
        entry.name = win::NarrowText(
            std::wstring_view(info.FileName, info.FileNameLength / sizeof(wchar_t)));
        entry.type = win::EntryTypeOf(info.FileAttributes);
        entry.isDirectory = entry.type == EntryType::Directory;
        entry.inode = static_cast<std::uint64_t>(info.FileId.QuadPart);
        // The record has a file ID but no volume, so the folder's own volume stands in for it.
        entry.device = identity_.volume;
        // Size and time are filled for plain files only; everything else reports 0, and
        // isEmptyFile stays false for it.
        const bool file = entry.type == EntryType::File;
        entry.size = file ? static_cast<std::uint64_t>(info.EndOfFile.QuadPart) : 0;
        entry.mtimeNanoseconds = file ? win::UnixNanoseconds(info.LastWriteTime) : 0;
        entry.isEmptyFile = file && entry.size == 0;
    }

    win::Handle folder_;
    win::FileIdentity identity_;
    std::vector<char> buffer_;
    // Points into buffer_, so the buffer must not be resized while a batch is being read.
    const void* at_ = nullptr;
    bool started_ = false;
    bool ended_ = false;
    int error_ = 0;
};

// A reader for the folder `handle`, which must be a real folder (a reparse point is not one
// unless `followed`).
std::unique_ptr<DirectoryReader> ReaderFor(win::Handle handle, int& error) {
    // Attributes are read from the open handle rather than the path, so the checks are about the
    // very object that will be listed. On each early return the handle is dropped and no reader
    // exists.
    win::FileIdentity identity;
    DWORD code = 0;
    if (!win::IdentityOf(handle.Get(), identity, code)) {
        error = win::ErrnoFrom(code);
        return nullptr;
    }
    if ((identity.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
        return nullptr;
    }
    // A link that was followed gives a handle to its target, without this flag; a link opened as
    // itself still has it and ends here with ELOOP.
    if ((identity.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        error = ELOOP;
        return nullptr;
    }
    return std::make_unique<WinReader>(std::move(handle), identity);
}

}  // namespace

OpenedFolder RealDirectoryLister::Open(const std::string& path, LinkAtPath link) const {
    const std::wstring wide = win::SystemPath(path);
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The second flag opens a
    // link itself, which ReaderFor then refuses.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                        (link == LinkAtPath::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    win::Handle handle(CreateFileW(wide.c_str(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, flags, nullptr));
    OpenedFolder opened;
    if (!handle.Valid()) {
        opened.error = win::ErrnoFrom(GetLastError());
        return opened;
    }
    opened.reader = ReaderFor(std::move(handle), opened.error);
    return opened;
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenHeld(int fd, int& error) const {
    // The reader gets a duplicate of its own, so its lifetime is separate from that of the
    // caller's descriptor.
    win::Handle copy = win::Duplicate(win::HandleOf(fd), error);
    if (!copy.Valid()) {
        return nullptr;
    }
    return ReaderFor(std::move(copy), error);
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenSubfolder(const DirectoryReader& parent,
                                                                    const DirEntry& entry,
                                                                    const std::string& path,
                                                                    int& error) const {
    // Opening by name from the parent's handle keeps to the folder being listed, even if a folder
    // above it is renamed meanwhile. The full path is used only when the parent is another kind of
    // reader and has no handle to give.
    const auto* reader = dynamic_cast<const WinReader*>(&parent);
    if (reader == nullptr) {
        return OpenWithoutLink(path, error);
    }
    DWORD code = 0;
    win::Handle handle =
        win::OpenRelative(reader->Folder(), win::WidenText(entry.name), true, code);
    if (!handle.Valid()) {
        error = win::ErrnoFrom(code);
        return nullptr;
    }
    auto sub = ReaderFor(std::move(handle), error);
    // File IDs are unique only within one volume, so a subfolder on another volume is not handed
    // out; its reader is closed on return.
    if (sub && sub->Device() != parent.Device()) {
        error = OtherDeviceError;
        return nullptr;
    }
    return sub;
}

std::unique_ptr<DirectoryReader> RealDirectoryLister::OpenBelow(const DirectoryReader& root,
                                                                std::string_view relative,
                                                                const std::string& path,
                                                                std::uint64_t inode,
                                                                int& error) const {
    const auto* reader = dynamic_cast<const WinReader*>(&root);
    if (reader == nullptr) {
        return OpenWithoutLink(path, error);
    }
    win::Handle folder = win::OpenFolderBelow(reader->Folder(), relative, error);
    if (!folder.Valid()) {
        return nullptr;
    }
    auto below = ReaderFor(std::move(folder), error);
    // The folder now at this place has another file ID than the caller expects, so it was
    // replaced: ESTALE rather than a listing of the wrong folder.
    if (below && below->Inode() != inode) {
        error = ESTALE;
        return nullptr;
    }
    return below;
}

int RealDirectoryLister::ConcurrentWalks() const {
    return 0;  // handles are not counted against a small limit
}

}  // namespace kelvane
