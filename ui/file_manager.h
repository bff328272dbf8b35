// Showing an entry in the desktop's file manager.
#pragma once

#include <string>

namespace kelvane {

// Asks the file manager to show the entry at `path` (its own bytes) selected in its folder,
// through org.freedesktop.FileManager1.ShowItems on the session bus. Returns false, having
// shown nothing, where no session bus or no file manager answers within a few seconds (or on
// a build without D-Bus): the caller then opens the folder itself. Thread: main thread.
bool ShowInFileManager(const std::string& path);

}  // namespace kelvane
