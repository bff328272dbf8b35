// Made-up rows for the benchmarks, made on disk and recorded as a search records them: a
// deletion moves a row's entry only while it is still the entry recorded in the row, so a run
// over rows without their entries would move nothing.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/result_list.h"
#include "platform/digest_walk.h"

namespace kelvane::bench {

// What a search records of the entry at `path` (nothing when it is missing).
inline EntryIdentity RecordedNow(const std::string& path) {
    struct stat st {};
    EntryIdentity id;
    if (lstat(path.c_str(), &st) != 0) {
        return id;
    }
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.type = S_ISDIR(st.st_mode) ? EntryType::Directory : EntryType::File;
    id.zeroSize = S_ISREG(st.st_mode) && st.st_size == 0;
    if (S_ISDIR(st.st_mode)) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        id.digest = DigestFolderAt(fd).digest;
        close(fd);
    }
    return id;
}

// Makes each row's entry (a folder for a directory row, else an empty file; their folders
// too), then returns the rows with what a search records of them. The rows' paths must lie
// in a folder of the benchmark's own.
inline std::vector<DeleteCandidate> MakeAndRecord(const std::vector<DeleteCandidate>& made) {
    for (const DeleteCandidate& row : made) {
        const std::string path = CandidatePath(row);
        if (row.IsDirectory()) {
            std::filesystem::create_directories(path);
        } else {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary | std::ios::app);
        }
    }
    std::vector<DeleteCandidate> rows;
    rows.reserve(made.size());
    for (const DeleteCandidate& row : made) {
        rows.emplace_back(row.Checked(), row.Name(), row.Folder(), row.Reason(),
                          RecordedNow(CandidatePath(row)));
    }
    return rows;
}

// The identity of the folder a search opened.
inline SearchRootIdentity RootNow(const std::string& folder) {
    struct stat st {};
    stat(folder.c_str(), &st);
    return {folder, st.st_dev, st.st_ino, true};
}

}  // namespace kelvane::bench
