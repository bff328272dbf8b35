// A file system written as a short text, for tests that must control the order of entries
// or make a folder fail to read.
//
//   ScriptedFs fs("/W", "A/ ; B/note.txt:10 ; D/empty.log:0 ; D/keep.txt:3 ; E/! ; F/x:1 ; F/~");
//
// Entries are separated by ';' and listed in the order they appear, below the root. "A/" is a
// folder; "B/note.txt:10" a file of 10 bytes (its folders are made as needed); a size of 0
// makes an empty file; "name:link" a symbolic link (a non-empty file). "E/!" makes the folder
// E fail to open (EACCES); "F/~" makes the listing of F fail with EIO after its entries.
// Every folder lists "." and ".." first.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace kelvane::test {

class ScriptedFs final : public DirectoryLister {
  public:
    ScriptedFs(std::string root, const std::string& script);

    OpenedFolder Open(const std::string& path, LinkAtPath link) const override;

    // Called (on the reading thread) before each entry is returned: folder and entry name.
    std::function<void(const std::string&, const std::string&)> onEntry;

    struct Folder {
        std::vector<DirEntry> entries;
        bool openFails = false;
        bool readFails = false;
    };

  private:
    Folder& FolderAt(const std::string& path);

    std::string root_;
    std::map<std::string, Folder> folders_;
};

}  // namespace kelvane::test
