#include "platform/path_kind.h"

#include <io.h>

#include "platform/recheck_reason.h"
#include "platform/win/wide_path.h"

namespace kelvane {

namespace {

PathIs KindOf(DWORD attributes) {
    return win::RealFolder(attributes) ? PathIs::Directory : PathIs::File;
}

}  // namespace

PathIs PathKind(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return PathIs::Missing;
    }
    // The attributes of the entry itself: a reparse point is not followed.
    const std::wstring wide = win::SystemPath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? PathIs::Missing : KindOf(attributes);
}

PathKindBelow::PathKindBelow(const std::string& root, std::uint64_t device, std::uint64_t inode,
                             bool known)
    : prefix_(root) {
    if (prefix_.empty() || prefix_.back() != '/') {
        prefix_.push_back('/');
    }
    // The search followed a link at its root; so does this.
    const std::wstring wide = win::SystemPath(root);
    win::Handle folder(CreateFileW(wide.c_str(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    win::FileIdentity identity;
    DWORD code = 0;
    if (folder.Valid() && known &&
        (!win::IdentityOf(folder.Get(), identity, code) || identity.volume != device ||
         identity.index != inode)) {
        folder.Reset();
    }
    const int fd = folder.Valid() ? win::DescriptorOf(std::move(folder)) : -1;
    root_ = std::shared_ptr<int>(new int(fd), [](int* held) {
        if (*held >= 0) {
            _close(*held);
        }
        delete held;
    });
}

PathIs PathKindBelow::operator()(const std::string& path) const {
    const std::optional<BelowRoot> below = SplitBelowRoot(prefix_, path);
    if (*root_ < 0 || !below) {
        return PathIs::Missing;
    }
    int error = 0;
    const win::Handle folder =
        win::OpenFolderBelow(win::HandleOf(*root_), below->parentPath, error);
    if (!folder.Valid()) {
        return PathIs::Missing;
    }
    DWORD code = 0;
    const win::Handle entry =
        win::OpenRelative(folder.Get(), win::WidenText(below->name), false, code);
    win::FileIdentity identity;
    if (!entry.Valid() || !win::IdentityOf(entry.Get(), identity, code)) {
        return PathIs::Missing;
    }
    return KindOf(identity.attributes);
}

}  // namespace kelvane
