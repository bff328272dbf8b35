// PathKindBelow, one copy for both systems, above the system's own root open and entry facts
// (entry_facts.h) and folder opens (folder_open.h).
#include "platform/directory.h"
#include "platform/entry_facts.h"
#include "platform/folder_open.h"
#include "platform/path_kind.h"
#include "platform/recheck_reason.h"

namespace kelvane {

// Opens the root once and keeps it for all later probes. When known is set, a folder with another
// device or inode is dropped, so the probes never look below a replacement.
PathKindBelow::PathKindBelow(const std::string& root, std::uint64_t device, std::uint64_t inode,
                             bool known)
    : prefix_(root) {
    EndWithSlash(prefix_);
    OpenedRoot opened = OpenRootFolder(root);
    if (known && !opened.Is(device, inode)) {
        opened.fd.Reset();
    }
    // The holder is shared even when its descriptor is invalid, so operator() tests Valid() and
    // not the pointer.
    root_ = std::make_shared<const OwnedFd>(std::move(opened.fd));
}

// With the prefix "/r/", "/r/a/b" is looked up as "b" in the folder "a" opened beneath the root,
// and "/r/b" directly in the root.
PathIs PathKindBelow::operator()(const std::string& path) const {
    const std::optional<BelowRoot> below = SplitBelowRoot(prefix_, path);
    if (!root_->Valid() || !below) {
        return PathIs::Missing;
    }
    OwnedFd opened;
    if (!below->parentPath.empty()) {
        opened.Reset(OpenFolderBeneath(root_->Get(), below->parentPath).fd);
        if (!opened.Valid()) {
            return PathIs::Missing;
        }
    }
    EntryFacts facts;
    // opened is invalid here only when the parent is the root itself, since a failed open has
    // already returned.
    if (EntryFactsAt(opened.Valid() ? opened.Get() : root_->Get(), std::string(below->name),
                     facts) != 0) {
        return PathIs::Missing;
    }
    return facts.type == EntryType::Directory ? PathIs::Directory : PathIs::File;
}

}  // namespace kelvane
