// Windows tests: std::filesystem paths from and to the program's UTF-8 paths ('/' between
// names), never through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>

namespace kelvane::test {

inline std::filesystem::path ToPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kelvane::test
