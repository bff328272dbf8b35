#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvane {

int OpenRegularFile(const std::string& path, int& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = errno;
        // Something is there, but its link leads nowhere: not a missing file.
        if (error == ENOENT && lstat(path.c_str(), &st) == 0) {
            error = kNotRegularFile;
        }
        return -1;
    }
    if ((error = RegularFileError(st.st_mode)) != 0) {
        return -1;  // a device or FIFO is not even opened: opening one may act or block
    }
    // The name may have changed meanwhile: O_NONBLOCK keeps a FIFO that took its place from
    // blocking the open, and fstat tells what was really opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else {
        error = RegularFileError(st.st_mode);
    }
    if (error != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

FileReadCalls FileReadCalls::Real() {
    FileReadCalls calls;
    calls.read = [](int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); };
    return calls;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool FolderWritable(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool MakeFolders(const std::string& folder, int& error) {
    error = 0;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return true;
        }
        error = ENOTDIR;
        return false;
    }
    if (folder.empty()) {
        error = ENOENT;
        return false;
    }
    // Parents first; a trailing '/' names the same folder.
    std::string parent = folder;
    while (parent.size() > 1 && parent.back() == '/') {
        parent.pop_back();
    }
    const std::size_t slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (!MakeFolders(parent.substr(0, slash), error)) {
            return false;
        }
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    // EEXIST may also mean that a file took the name meanwhile.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) {
            return {};
        }
        if (static_cast<std::size_t>(got) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(got));
        }
        buffer.resize(buffer.size() * 2);  // the link may have been cut: try a larger buffer
    }
}

std::string CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string AppDataFolder() {
    return {};
}

}  // namespace kelvane
