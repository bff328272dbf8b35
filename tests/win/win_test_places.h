// The places the Windows tests make their folders in: the Z: drive (wine's view of the Linux
// root; a folder of the build, on the file system of wine's Recycle Bin) and the C: drive (the
// user's temporary folder inside the wine prefix).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/win/utf8_path.h"

namespace kelvane::test {

struct TestPlace {
    const char* label;
    std::string base;  // for TempDir: empty gives the user's temporary folder
};

inline std::vector<TestPlace> TestPlaces() {
    const std::string scratch = std::string("Z:") + KELVANE_TEST_SCRATCH_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(ToPath(scratch), ignored);
    return {{"ZDrive", scratch}, {"CDrive", ""}};
}

inline std::string PlaceName(const testing::TestParamInfo<TestPlace>& info) {
    return info.param.label;
}

}  // namespace kelvane::test
