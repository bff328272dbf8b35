/*
 * Makes a randomly named folder for a test, fills it on request and removes the whole tree on
 * destruction. The constructor settles path_, kept as UTF-8, and the other methods resolve against
 * it.
 */
#include "tests/support/temp_dir.h"

#include <windows.h>

#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/win/utf8_path.h"

namespace kelvane::test {

namespace fs = std::filesystem;

// Below the user's temporary folder (on wine's C: drive), or below `base` (for instance a
// folder on the Z: drive).
TempDir::TempDir(const std::string& base) {
    fs::path parent = base.empty() ? fs::temp_directory_path() : ToPath(base);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = parent / ("kelvane-test-" + std::to_string(entropy()));
        std::error_code error;
        // False for a name already taken as well as for an error, so only a folder made here is
        // adopted and later removed.
        if (fs::create_directory(candidate, error)) {
            path_ = FromPath(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a folder in " + FromPath(parent));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Windows can refuse to delete read-only files, so write permission is added first. Error
    // codes keep the destructor from throwing.
    for (auto it = fs::recursive_directory_iterator(ToPath(path_), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(ToPath(path_), ignored);
}

std::string TempDir::File(const std::string& relative, std::size_t size) const {
    const fs::path full = ToPath(path_) / ToPath(relative);
    // For "a/b.txt" this makes a first, since ofstream creates no folders.
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << std::string(size, 'x');
    return FromPath(full);
}

std::string TempDir::Folder(const std::string& relative) const {
    const fs::path full = ToPath(path_) / ToPath(relative);
    fs::create_directories(full);
    return FromPath(full);
}

}  // namespace kelvane::test
