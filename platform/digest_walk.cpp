/*
 * Computes a folder's digest by a depth-first walk that keeps its own stack instead of recursing.
 * Each level feeds its entries into its own digest; when its reader runs out, the level is popped
 * and its value goes into the parent's digest as part of that subfolder's entry. The bottom
 * level's value is the result. One path string is shared by all levels, each cutting it back to
 * its own length before use. The two descriptor functions run the same walk without a visitor or a
 * stop check.
 */
#include "platform/digest_walk.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/folder_open.h"

namespace kelvane {

namespace {

bool IsHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// One folder the walk is inside: its reader, the digest so far and its own entry. A hidden
// folder is entered only to be visited: it adds nothing to any digest (`visitOnly`).
struct DigestLevel {
    std::unique_ptr<DirectoryReader> reader;
    FolderDigest digest;
    DirEntry entry;            // as its parent listed it
    std::size_t pathSize = 0;  // its path's length in the walk's path, with its '/'
    bool visitOnly = false;
};

}  // namespace

DigestResult DigestFolder(const DirectoryLister& lister, std::unique_ptr<DirectoryReader> folder,
                          std::string path, const std::function<bool()>& stop,
                          const DigestVisit& visit, std::uint64_t key) {
    EndWithSlash(path);
    std::vector<DigestLevel> stack;
    stack.push_back({std::move(folder), FolderDigest(key), {}, path.size(), false});
    DirEntry entry;
    DigestResult result;
    for (;;) {
        // Fetched anew on each pass, because pushing or popping a level invalidates the reference.
        DigestLevel& level = stack.back();
        if (stop && stop()) {
            return {0, ECANCELED};
        }
        if (!level.reader->Next(entry)) {
            // A read error ends the whole walk only where the entries count towards the digest; in
            // a visit-only folder it just sets `unseen`, and the folder is then treated as
            // finished.
            if (level.reader->Error() != 0) {
                if (!level.visitOnly) {
                    return {0, level.reader->Error()};
                }
                result.unseen = true;
            }
            const std::uint64_t value = level.digest.Value();
            if (stack.size() == 1) {
                result.digest = value;
                return result;
            }
            // Taken out before the pop destroys the level.
            const DirEntry done = std::move(level.entry);
            const bool visitOnly = level.visitOnly;
            stack.pop_back();
            // A visit-only folder adds nothing here: if its parent counts, its own entry went in
            // when it was listed, and a second one would change the digest.
            if (!visitOnly) {
                stack.back().digest.AddEntry(done.name, done.type, done.inode, 0, 0, value);
            }
            continue;
        }
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        ++result.entries;
        if (entry.type == EntryType::File) {
            result.bytes += entry.size;
        }
        if (visit) {
            path.resize(level.pathSize);
            visit(path, entry);
        }
        const bool hidden = IsHidden(entry.name);
        // A subfolder that is not hidden waits, since its entry needs the value of its contents,
        // known only once its level is done.
        if (!level.visitOnly && (!entry.isDirectory || hidden)) {
            level.digest.AddEntry(entry.name, entry.type, entry.inode, entry.size,
                                  entry.mtimeNanoseconds);
        }
        // With a visitor, hidden folders are walked too: everything below is visited.
        const bool visitOnly = level.visitOnly || hidden;
        if (!entry.isDirectory || (visitOnly && !visit)) {
            continue;
        }
        // Drops what deeper levels left behind: in "/r/" (length 3), after a visit to "/r/a/", the
        // path is cut to "/r/" before "b" is appended.
        path.resize(level.pathSize);
        path.append(entry.name);
        int error = 0;
        auto sub = lister.OpenSubfolder(*level.reader, entry, path, error);
        if (!sub) {
            if (visitOnly) {
                result.unseen = true;
            } else if (error != OtherDeviceError) {
                return {0, error};
            } else {
                level.digest.AddEntry(entry.name, entry.type, entry.inode);
                // This cannot clear an earlier true: without a visitor no visit-only folder is
                // entered, so nothing has set it yet.
                result.unseen = visit != nullptr;
            }
            continue;
        }
        path.push_back('/');
        stack.push_back({std::move(sub), FolderDigest(key), entry, path.size(), visitOnly});
    }
}

DigestResult DigestFolderAt(int folderFd, std::uint64_t key) {
    const RealDirectoryLister lister;
    int error = 0;
    auto reader = lister.OpenHeld(folderFd, error);
    if (!reader) {
        return {0, error};
    }
    return DigestFolder(lister, std::move(reader), {}, {}, {}, key);
}

DigestResult DigestSubfolderAt(int parentFd, std::string_view name, std::uint64_t key) {
    const FolderOpenResult opened = OpenSubfolderBeneath(parentFd, name);
    if (opened.fd < 0) {
        return {0, opened.error};
    }
    const DigestResult result = DigestFolderAt(opened.fd, key);
    // Closed only after the walk, which lists through this descriptor without owning it.
    close(opened.fd);
    return result;
}

}  // namespace kelvane
