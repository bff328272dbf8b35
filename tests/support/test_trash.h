// The trash that tests move items into: a fresh $XDG_DATA_HOME below the build folder, and a
// reader for what the freedesktop.org trash holds.
#pragma once

#include <string>
#include <vector>

namespace kelvane::test {

// A folder on the build's own file system for trees that go to the trash (tmpfs, which /tmp
// may be, keeps no trash). Made on first use.
std::string ScratchBase();

// Points XDG_DATA_HOME at a fresh folder below ScratchBase() and returns its Trash folder
// ($XDG_DATA_HOME/Trash, which the trash makes on its first call). Call this before the first
// trash call of the process.
// Later calls return the same folder; it is removed when the process ends.
const std::string& TestTrashHome();

// Whether `path` lies on a tmpfs mount.
bool OnTmpfs(const std::string& path);

// One entry of the trash: files/<name> with info/<name>.trashinfo.
struct TrashedItem {
    std::string name;           // the name in files/
    std::string firstLine;      // of the .trashinfo file
    std::string pathValue;      // Path=, as written (percent-encoded)
    std::string path;           // Path=, decoded: the item's original path
    std::string date;           // DeletionDate=
    bool infoComplete = false;  // "[Trash Info]" first, then Path= and DeletionDate=
    bool inFiles = false;       // files/<name> exists (as a file, folder or link)
};

// Every .trashinfo of the test trash, with whether its item is in files/, sorted by name.
std::vector<TrashedItem> ListTrash();
// The same for the trash folder `trash` (holding files/ and info/).
std::vector<TrashedItem> ListTrash(const std::string& trash);

// %XX sequences decoded to their bytes; anything else kept.
std::string PercentDecode(const std::string& text);

}  // namespace kelvane::test
