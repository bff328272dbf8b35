// Reaching a folder by its absolute path without following any symbolic link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/owned_fd.h"

namespace kelvane {

// Opens the folder at the absolute path `path` one component at a time from "/", each with
// O_NOFOLLOW | O_DIRECTORY, so that a symbolic link anywhere on the way (a folder replaced by
// a link) is refused instead of followed. Empty and "." components are skipped; a ".."
// component is refused (EINVAL), as is a relative path. The descriptor is an O_PATH one: good
// for the *at calls, fstat and fstatfs, not for reading the folder.
// On failure returns an invalid OwnedFd with `error` set to the errno.
// Thread: any.
OwnedFd OpenFolderNoLinks(const std::string& path, int& error);

// One folder opened on the way.
struct FolderStep {
    std::string name;  // its name in the folder before it ("/" for the root)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool mountRoot = false;  // the top directory of a mount
    OwnedFd fd;              // O_PATH
};

// The same walk, keeping every folder opened: "/" first, the folder named last (its
// descriptor is steps.back().fd). Returns false with `error` set when a step fails.
bool OpenFolderSteps(const std::string& path, int& error, std::vector<FolderStep>& steps);

// Splits an absolute path into its folder and its last name: "/a/b" gives "/a" and "b",
// "/b" gives "/" and "b". Trailing slashes are dropped first. Returns false when there is no
// last name ("/", "", a relative path, or a last name of "." or "..").
bool SplitLastName(const std::string& path, std::string& folder, std::string& name);

}  // namespace kelvane
