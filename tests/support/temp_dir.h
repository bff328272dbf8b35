// A real temporary folder for tests, removed with everything in it at the end.
#pragma once

#include <string>

namespace kelvane::test {

class TempDir {
  public:
    // Made below $TMPDIR, or below `base` when given (trash tests need a folder on a file
    // system the trash accepts, such as the build folder).
    explicit TempDir(const std::string& base = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Makes the folders of `relative` and writes `size` bytes into it; returns its full path.
    std::string File(const std::string& relative, std::size_t size = 0) const;
    // Makes a folder and its parents; returns its full path.
    std::string Folder(const std::string& relative) const;

  private:
    std::string path_;
};

}  // namespace kelvane::test
