// The contents of one folder as a folder chooser shows them.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

// The names of a folder's entries, split into folders and everything else, in the order the
// file system returns them ("." and ".." left out). Unlike the search, a chooser lets the user
// enter a symbolic link that leads to a folder, so such a link counts as a folder here.
struct FolderListing {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

// Lists the folder at `path`. Returns false with `error` set to the errno when it cannot be
// opened; a read that fails part way keeps the names read so far and also returns false.
// Thread: any.
bool ListFolder(const std::string& path, FolderListing& listing, int& error);

}  // namespace kelvane
