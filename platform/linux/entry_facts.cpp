/*
 * Reads what identifies a folder or an entry, its device and inode, through an open folder
 * descriptor.
 */
#include "platform/entry_facts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/directory.h"

namespace kelvane {

OpenedRoot OpenRootFolder(const std::string& path) {
    OpenedRoot root;
    root.fd.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!root.fd.Valid()) {
        root.error = errno;
    } else if (fstat(root.fd.Get(), &st) == 0) {
        root.identified = true;
        root.device = st.st_dev;
        root.inode = st.st_ino;
    }
    return root;
}

int EntryFactsAt(int folder, const std::string& name, EntryFacts& facts) {
    struct stat st {};
    // A link is described itself, not its target; on failure facts is left as it was.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.type = EntryTypeOf(st.st_mode);
    return 0;
}

}  // namespace kelvane
