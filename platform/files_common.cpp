// The pieces of files.h, directory.h and current_directory.h that make no system call of
// their own: one copy for both systems.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "platform/current_directory.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/owned_fd.h"

namespace kelvane {

int RegularFileError(mode_t mode) {
    if (S_ISREG(mode)) {
        return 0;
    }
    return S_ISDIR(mode) ? EISDIR : kNotRegularFile;
}

std::string FileErrorText(int error) {
    if (error == kNotRegularFile) {
        return "not a regular file";
    }
    return std::strerror(error);
}

namespace {

// Large enough that a settings or rule file is read in one or two calls.
constexpr std::size_t kChunkSize = 64 * 1024;

}  // namespace

ReadOutcome ReadFileChunks(const std::string& path,
                           const std::function<bool(std::string_view)>& chunk, int& error,
                           const FileReadCalls& calls) {
    error = 0;
    // Closes the descriptor on every return below.
    const OwnedFd fd(OpenRegularFile(path, error));
    if (!fd.Valid()) {
        return ReadOutcome::NotOpened;
    }
    std::vector<char> buffer(kChunkSize);
    for (;;) {
        const ssize_t got = calls.read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A failure never leaves `error` at 0, even when the read call set no errno.
            error = errno != 0 ? errno : EIO;
            return ReadOutcome::FailedPart;
        }
        // The end of the file is tested first, so `chunk` never gets an empty piece. The view
        // points into the buffer that the next read overwrites: `chunk` must copy what it keeps.
        if (got == 0 || !chunk(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return ReadOutcome::Complete;
        }
    }
}

ReadOutcome ReadWholeFile(const std::string& path, std::string& text, int& error) {
    // Cleared before the open, so a file that cannot be opened leaves no earlier text behind.
    text.clear();
    return ReadFileChunks(
        path,
        [&text](std::string_view piece) {
            text.append(piece);
            return true;
        },
        error);
}

bool WriteAll(int fd, std::string_view bytes, int& error, const WriteCall& write) {
    std::size_t done = 0;
    // Empty `bytes` succeed without a single write call. On success `error` is not touched.
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno != 0 ? errno : EIO;
            return false;
        }
        if (wrote == 0) {
            error = ENOSPC;  // no progress and no error: treat it as a full disk
            return false;
        }
        // After a short write the next call starts at the first unwritten byte: if 4 of 10 bytes
        // went out, it gets 6 bytes from offset 4.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Exactly one '/' is added only where `folder` lacks it: "/a" and "/a/" with "b" both give "/a/b".
// An empty `folder` gives "/b", a path from the root.
std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    EndWithSlash(path);
    path.append(name);
    return path;
}

void EndWithSlash(std::string& path) {
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

// Works on the text alone, without asking the file system about links. The first `rootLength`
// characters are kept as they are: "/a/b/../c" with length 2 gives "/a/c". For the root "/" the
// length must be 0, since each name brings its own '/'.
std::string CleanBelowRoot(const std::string& path, std::size_t rootLength) {
    std::vector<std::string> segments;
    std::size_t pos = rootLength;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string segment = path.substr(pos, slash - pos);
        if (segment == "..") {
            // A ".." with no name left to remove is dropped, so the result never climbs above the
            // root.
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        pos = slash + 1;
    }
    std::string result = path.substr(0, rootLength);
    // Only the root itself ends in '/': "/a/b/.." with length 2 gives "/a/".
    if (segments.empty()) {
        return result + "/";
    }
    for (const auto& segment : segments) {
        result.push_back('/');
        result.append(segment);
    }
    return result;
}

std::string RealFolderPath(const std::string& path, std::uint64_t device, std::uint64_t inode) {
#ifdef _WIN32
    (void)device;
    (void)inode;
    return path;
#else
    // Given a null buffer, realpath allocates the result, which is freed once copied.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string real(resolved);
    free(resolved);
    struct stat st {};
    // The resolved path is looked up anew, because a link may lead to another folder by now;
    // unless device and inode both match, the caller's own path stands.
    if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device ||
        st.st_ino != inode) {
        return path;
    }
    return real;
#endif
}

}  // namespace kelvane
