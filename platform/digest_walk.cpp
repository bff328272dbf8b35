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

// One folder the walk is inside: its reader, the digest so far and its own entry.
struct DigestLevel {
    std::unique_ptr<DirectoryReader> reader;
    FolderDigest digest;
    DirEntry entry;            // as its parent listed it
    std::size_t pathSize = 0;  // its path's length in the walk's path
};

}  // namespace

DigestResult DigestFolder(const DirectoryLister& lister, std::unique_ptr<DirectoryReader> folder,
                          std::string path, const std::function<bool()>& stop) {
    std::vector<DigestLevel> stack;
    stack.push_back({std::move(folder), {}, {}, path.size()});
    DirEntry entry;
    for (;;) {
        DigestLevel& level = stack.back();
        if (stop && stop()) {
            return {0, ECANCELED};
        }
        if (!level.reader->Next(entry)) {
            if (level.reader->Error() != 0) {
                return {0, level.reader->Error()};
            }
            const std::uint64_t value = level.digest.Value();
            if (stack.size() == 1) {
                return {value, 0};
            }
            const DirEntry done = std::move(level.entry);
            stack.pop_back();
            stack.back().digest.AddEntry(done.name, done.type, done.inode, 0, 0, value);
            continue;
        }
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        if (!entry.isDirectory || IsHidden(entry.name)) {
            level.digest.AddEntry(entry.name, entry.type, entry.inode, entry.size,
                                  entry.mtimeNanoseconds);
            continue;
        }
        path.resize(level.pathSize);
        if (path.empty() || path.back() != '/') {
            path.push_back('/');
        }
        path.append(entry.name);
        int error = 0;
        auto sub = lister.OpenSubfolder(*level.reader, entry, path, error);
        if (!sub) {
            if (error != OtherDeviceError) {
                return {0, error};
            }
            level.digest.AddEntry(entry.name, entry.type, entry.inode);
            continue;
        }
        stack.push_back({std::move(sub), {}, entry, path.size()});
    }
}

DigestResult DigestFolderAt(int folderFd) {
    const RealDirectoryLister lister;
    int error = 0;
    auto reader = lister.OpenHeld(folderFd, error);
    if (!reader) {
        return {0, error};
    }
    return DigestFolder(lister, std::move(reader), {});
}

DigestResult DigestSubfolderAt(int parentFd, std::string_view name) {
    const FolderOpenResult opened = OpenSubfolderBeneath(parentFd, name);
    if (opened.fd < 0) {
        return {0, opened.error};
    }
    const DigestResult result = DigestFolderAt(opened.fd);
    close(opened.fd);
    return result;
}

}  // namespace kelvane
