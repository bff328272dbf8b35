// Moving files and folders to the desktop's trash.
#pragma once

#include <string>

namespace kelvane {

struct TrashResult {
    bool ok = false;
    std::string error;  // the reason the trash gave, when !ok
};

// Thread: MoveToTrash may be called from a worker thread.
class Trash {
  public:
    virtual ~Trash() = default;
    // Moves the file, folder or symbolic link at `path` (the path's own bytes, any encoding)
    // to the trash. Never deletes for good in place of the trash.
    virtual TrashResult MoveToTrash(const std::string& path) = 0;
};

// The freedesktop.org trash through GIO (g_file_trash): the home trash, or the volume's own
// .Trash-$uid for other mounts. GIO refuses system-internal mounts such as tmpfs.
class GioTrash final : public Trash {
  public:
    TrashResult MoveToTrash(const std::string& path) override;
};

}  // namespace kelvane
