/*
 * Moves whole files to and from strings byte for byte and lists a folder's names, with UTF-8 paths
 * converted on the way in and out.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/win/utf8_path.h"

namespace kelvane::test {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(ToPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(ToPath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a failed open or buffered write; the destructor would swallow it.
    if (!out.flush()) {
        throw std::runtime_error(std::string("cannot write ").append(path));
    }
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ToPath(folder))) {
        names.push_back(FromPath(entry.path().filename()));
    }
    // Directory iteration has no set order, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvane::test
