// Where the user's trash lies: what both finding a trash (trash_location) and moving into it
// (FreedesktopTrash) start from.
#pragma once

#include <string>

namespace kelvane {

// Where FreedesktopTrash finds the home trash.
struct TrashEnvironment {
    std::string xdgDataHome;  // $XDG_DATA_HOME; ignored unless an absolute path
    std::string home;         // $HOME; must be absolute when the home trash is needed
    unsigned uid = 0;         // the effective user, who owns the volume trashes used
};

// The environment of this process, read anew at each call.
TrashEnvironment ProcessTrashEnvironment();

}  // namespace kelvane
