/*
 * Turns paths and made-up rows into rows that carry the identity of what is on the disk now.
 * RecordedNow() reads one entry, and the row builders attach its result to the texts. The identity
 * is a snapshot, so the tree must be complete before it is taken: a later change below a folder is
 * not reflected in the digest already recorded.
 */
#include "tests/support/recorded_rows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/digest_walk.h"

namespace kelvane::test {

EntryIdentity RecordedNow(const std::string& path) {
    // lstat describes a link itself, not its target. If it fails, the test is marked failed but
    // the function goes on with the zeroed structure, which yields device 0, inode 0 and type
    // Other.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    EntryIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.type = S_ISDIR(st.st_mode)   ? EntryType::Directory
              : S_ISREG(st.st_mode) ? EntryType::File
              : S_ISLNK(st.st_mode) ? EntryType::Link
                                    : EntryType::Other;
    // Limited to regular files, so a folder or link that reports size 0 does not count as an empty
    // file.
    id.zeroSize = S_ISREG(st.st_mode) && st.st_size == 0;
    if (S_ISDIR(st.st_mode)) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        id.digest = DigestFolderAt(fd).digest;
        close(fd);
    }
    return id;
}

SearchRootIdentity RootNow(const std::string& root) {
    struct stat st {};
    EXPECT_EQ(stat(root.c_str(), &st), 0) << root;
    return {root, st.st_dev, st.st_ino, true};
}

DeleteCandidate RecordedRow(bool ticked, const std::string& path, bool directory,
                            DeleteReason reason) {
    // The given reason is ignored for a folder, which gets EmptyDirectory.
    if (directory) {
        return {ticked, "", path + "/", DeleteReason::EmptyDirectory, RecordedNow(path)};
    }
    // "/t/a/b.txt" splits into the name "b.txt" and the folder "/t/a/", which keeps its slash.
    // Without any slash, npos + 1 wraps to 0: the whole path is the name and the folder is empty.
    const auto slash = path.rfind('/');
    return {ticked, path.substr(slash + 1), path.substr(0, slash + 1), reason, RecordedNow(path)};
}

DeleteCandidate Recorded(const DeleteCandidate& row) {
    const std::string path = CandidatePath(row);  // a folder's without its '/'
    struct stat st {};
    // Checked here first because RecordedNow() would fail the test on a missing entry; such a row
    // is returned just as it came.
    if (lstat(path.c_str(), &st) != 0) {
        return row;
    }
    return {
        row.Checked(),     row.Name(),
        row.Folder(),      row.Reason(),
        RecordedNow(path), RowFacts{row.Bytes(), row.Entries(), row.KeptBelow(), row.Modified()}};
}

std::vector<DeleteCandidate> Recorded(const std::vector<DeleteCandidate>& rows) {
    std::vector<DeleteCandidate> recorded;
    recorded.reserve(rows.size());
    for (const DeleteCandidate& row : rows) {
        recorded.push_back(Recorded(row));
    }
    return recorded;
}

std::vector<DeleteCandidate> MakeAndRecord(const std::vector<DeleteCandidate>& rows) {
    namespace fs = std::filesystem;
    for (const DeleteCandidate& row : rows) {
        const std::string path = CandidatePath(row);
        if (row.IsDirectory()) {
            fs::create_directories(path);
            continue;
        }
        fs::create_directories(fs::path(path).parent_path());
        // Append mode creates a missing file but does not truncate one that exists, so repeated
        // rows or existing contents do no harm.
        std::ofstream(path, std::ios::binary | std::ios::app);
    }
    // Recorded only after every entry is made: a row for a folder may come before rows for entries
    // below it, and those change its digest.
    return Recorded(rows);
}

}  // namespace kelvane::test
