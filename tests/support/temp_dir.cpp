/*
 * Makes a uniquely named folder and removes it with its contents when the object goes. Files and
 * folders are created inside it through paths relative to it. The destructor first gives the owner
 * full access to the folders again, then deletes the tree, ignoring errors throughout.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kelvane::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& base) {
    std::string parent = base;
    if (parent.empty()) {
        const char* tmp = getenv("TMPDIR");
        parent = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = parent + "/kelvane-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed in " + parent);
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restore permissions that a test may have taken away, so everything can go.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so links are excluded; otherwise the change would reach the
        // target, possibly outside this tree. It has to happen before the iterator advances,
        // because advancing is what opens the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& relative, std::size_t size) const {
    // `relative` must not begin with '/': joining an absolute path would discard the temporary
    // folder.
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full.parent_path());
    // An existing file is truncated, so the result has exactly `size` bytes.
    std::ofstream out(full, std::ios::binary);
    out << std::string(size, 'x');
    return full.string();
}

std::string TempDir::Folder(const std::string& relative) const {
    const fs::path full = fs::path(path_) / relative;
    fs::create_directories(full);
    return full.string();
}

}  // namespace kelvane::test
