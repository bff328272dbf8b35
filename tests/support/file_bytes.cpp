/*
 * Reads and writes whole files in binary mode, so line ends and NUL bytes pass unchanged, lists
 * folders and limits file growth for a while.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kelvane::test {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a write error that the destructor would swallow.
    if (!out.flush()) {
        throw std::runtime_error(std::string("cannot write ").append(path));
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) {
        return;
    }
    // Without this the process would be killed by SIGXFSZ instead of seeing EFBIG.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) {
        std::signal(SIGXFSZ, oldHandler_);
    }
}

FileSizeLimit::~FileSizeLimit() {
    // If the limit was never set, the constructor has already left or restored the signal handler.
    if (active_) {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
}

}  // namespace kelvane::test
