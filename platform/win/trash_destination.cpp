// Windows: every item goes to the shell's Recycle Bin ("ごみ箱"); an item on a drive without
// one is refused.
#include "platform/trash_destination.h"

#include "platform/win/wide_path.h"
// After windows.h.
#include <shellapi.h>

namespace kelvane {

TrashDestinations::TrashDestinations(TrashEnvironment environment)
    : environment_(std::move(environment)) {}

TrashDestination TrashDestinations::For(const std::string& item, std::uint64_t* fileBytes) {
    if (fileBytes != nullptr) {
        *fileBytes = FileBytes(item);
    }
    // "C:/Users/a" gives "C:/", so items on one drive share an answer. A path without a drive
    // letter, such as a UNC path, is used whole.
    const std::string root = item.size() >= 3 && item[1] == ':' ? item.substr(0, 3) : item;
    // The answer for the last root is kept, and the shell is asked again only when the root
    // changes.
    if (root != folderPath_) {
        SHQUERYRBINFO info{};
        info.cbSize = sizeof info;
        folderVolatile_ = FAILED(SHQueryRecycleBinW(win::Widen(root).c_str(), &info));
        folderPath_ = root;
    }
    if (folderVolatile_) {
        return {TrashPlace::None, {}, "このドライブにはごみ箱がありません。"};
    }
    return {TrashPlace::Home, "ごみ箱", {}};
}

std::uint64_t TrashDestinations::FileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Folders, links and entries that cannot be read count as 0 bytes.
    if (!GetFileAttributesExW(win::SystemPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return 0;
    }
    // A high half of 1 and a low half of 5 make 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace kelvane
