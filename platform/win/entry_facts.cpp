// Windows: the root is opened by its path (a reparse point there followed) and held as a
// runtime descriptor; an entry is opened relative to its folder as itself (a junction or
// symbolic link is not followed) for its volume, file ID, attributes and size.
#include "platform/entry_facts.h"

#include <cerrno>

#include "platform/win/wide_path.h"

namespace kelvane {

OpenedRoot OpenRootFolder(const std::string& path) {
    OpenedRoot root;
    const std::wstring wide = win::SystemPath(path);
    win::Handle folder(CreateFileW(wide.c_str(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.Valid()) {
        root.error = win::ErrnoFrom(GetLastError());
        return root;
    }
    win::FileIdentity identity;
    DWORD code = 0;
    if (win::IdentityOf(folder.Get(), identity, code)) {
        root.identified = true;
        root.device = identity.volume;
        root.inode = identity.index;
    }
    root.fd.Reset(win::DescriptorOf(std::move(folder)));
    if (!root.fd.Valid()) {
        root.error = EMFILE;
    }
    return root;
}

int EntryFactsAt(int folder, const std::string& name, EntryFacts& facts) {
    DWORD code = 0;
    const win::Handle entry =
        win::OpenRelative(win::HandleOf(folder), win::WidenText(name), false, code);
    win::FileIdentity now;
    if (!entry.Valid() || !win::IdentityOf(entry.Get(), now, code)) {
        return win::ErrnoFrom(code);
    }
    facts.device = now.volume;
    facts.inode = now.index;
    facts.size = now.size;
    facts.type = win::EntryTypeOf(now.attributes);
    return 0;
}

}  // namespace kelvane
