// Telling a missing path, a file and a directory apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/owned_fd.h"

namespace kelvane {

// What a path names: nothing that can be found, a directory, or anything else that exists
// (a file; a symbolic link is a file even when it points to a directory).
enum class PathIs { Missing, File, Directory };

// What is at `path`, without following a symbolic link at the path itself (lstat). A path
// that ends in '/' is always Missing, so a directory's plan path never probes as a file.
// Every failure of the probe gives Missing.
// Thread: any.
PathIs PathKind(const std::string& path);

// The same answers for the paths below one folder, reached from that folder's descriptor one
// folder at a time without following a link or entering another device, so the length of a
// path never matters. The folder is opened once, by its path (a link there is followed, as
// the search followed it); when it cannot be opened, or is not the folder the search saw
// (`device`, `inode`, when `known`), every path probes as Missing. A path that does not begin with
// the folder's path and a '/' probes as Missing. Copies share the descriptor.
// Thread: any; one probe is used by one thread at a time.
class PathKindBelow {
  public:
    PathKindBelow(const std::string& root, std::uint64_t device, std::uint64_t inode, bool known);
    PathIs operator()(const std::string& path) const;

  private:
    std::string prefix_;                   // the root's path with one '/' at its end
    std::shared_ptr<const OwnedFd> root_;  // its descriptor, or none
};

}  // namespace kelvane
