// Whole files as bytes, and a real write failure, for tests of the files the program saves.
#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <string>
#include <vector>

namespace kelvane::test {

// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);
// Makes or replaces a file with exactly these bytes.
void WriteBytes(const std::string& path, const std::string& bytes);
// The names in a folder (without "." and ".."), sorted: shows a temporary file left behind.
std::vector<std::string> FolderNames(const std::string& folder);

#ifndef _WIN32
// While alive, the process cannot make a file grow beyond `bytes`: a write past that fails
// with EFBIG, as a write on a full disk fails, on any file system and for root as well.
// Active() is false when the limit could not be set (then the test should skip).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return active_; }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool active_ = false;
};
#endif

}  // namespace kelvane::test
