/*
 * Gives the test process a trash of its own and reads back what lands there. The first call to
 * TestTrashHome() creates a temporary data folder and points XDG_DATA_HOME at it, so it must come
 * before the code being tested looks that variable up. ListTrash() then pairs the records under
 * "info" with the entries under "files".
 */
#include "tests/support/test_trash.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/trash_info.h"
#include "tests/support/temp_dir.h"

#ifndef KELVANE_TEST_SCRATCH_DIR
#error "KELVANE_TEST_SCRATCH_DIR must name a folder in the build tree"
#endif

namespace kelvane::test {

namespace fs = std::filesystem;

namespace {

constexpr long kTmpfsMagic = 0x01021994;
constexpr std::string_view kInfoSuffix = ".trashinfo";

TrashedItem ReadInfo(const fs::path& info, const fs::path& files) {
    TrashedItem item;
    const std::string infoName = info.filename().string();
    // The caller has checked that the name is longer than the suffix, so this cannot wrap:
    // "a.txt.trashinfo" has 15 characters, less 10 leaves "a.txt".
    item.name = infoName.substr(0, infoName.size() - kInfoSuffix.size());
    std::ifstream in(info, std::ios::binary);
    std::string line;
    bool first = true;
    bool hasPath = false;
    bool hasDate = false;
    while (std::getline(in, line)) {
        if (first) {
            item.firstLine = line;
            first = false;
        } else if (line.rfind("Path=", 0) == 0) {
            item.pathValue = line.substr(5);
            item.path = PercentDecode(item.pathValue);
            hasPath = true;
        } else if (line.rfind("DeletionDate=", 0) == 0) {
            item.date = line.substr(13);
            hasDate = true;
        }
    }
    // The header must match exactly, so even a trailing space makes the record incomplete. An
    // unreadable file yields no lines and is incomplete too.
    item.infoComplete = item.firstLine == "[Trash Info]" && hasPath && hasDate;
    struct stat st {};
    // lstat, so that a trashed link counts as present even when its target is gone.
    item.inFiles = lstat((files / item.name).c_str(), &st) == 0;
    return item;
}

}  // namespace

std::string ScratchBase() {
    const std::string base = KELVANE_TEST_SCRATCH_DIR;
    fs::create_directories(base);
    return base;
}

const std::string& TestTrashHome() {
    // Static, so the folder is made once and removed at process exit. If setenv fails, the
    // exception leaves the static uninitialised and the next call tries again.
    static const std::unique_ptr<TempDir> dataHome = [] {
        auto dir = std::make_unique<TempDir>(ScratchBase());
        if (setenv("XDG_DATA_HOME", dir->path().c_str(), 1) != 0) {
            throw std::runtime_error("cannot set XDG_DATA_HOME");
        }
        return dir;
    }();
    static const std::string trash = dataHome->path() + "/Trash";
    return trash;
}

bool OnTmpfs(const std::string& path) {
    struct statfs st {};
    // A failed statfs also gives false, so false does not show that the path exists.
    return statfs(path.c_str(), &st) == 0 && static_cast<long>(st.f_type) == kTmpfsMagic;
}

std::vector<TrashedItem> ListTrash() {
    return ListTrash(TestTrashHome());
}

std::vector<TrashedItem> ListTrash(const std::string& trashFolder) {
    const fs::path trash = trashFolder;
    std::vector<TrashedItem> items;
    std::error_code ec;
    // With the error code, a missing "info" folder gives an empty list instead of an exception. An
    // entry under "files" without a record is not listed.
    for (const auto& entry : fs::directory_iterator(trash / "info", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kInfoSuffix.size() &&
            name.compare(name.size() - kInfoSuffix.size(), kInfoSuffix.size(), kInfoSuffix) == 0) {
            items.push_back(ReadInfo(entry.path(), trash / "files"));
        }
    }
    // Directory order is unspecified; sorting by name gives tests a stable order.
    std::sort(items.begin(), items.end(),
              [](const TrashedItem& a, const TrashedItem& b) { return a.name < b.name; });
    return items;
}

std::string PercentDecode(const std::string& text) {
    // trash-list, the peer reader, checks the encoding independently.
    return kelvane::PercentDecode(std::string_view(text));
}

}  // namespace kelvane::test
