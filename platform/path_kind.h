// Telling a missing path, a file and a directory apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kelvane {

inline constexpr int PathMissing = 0;
inline constexpr int PathIsFile = 1;
inline constexpr int PathIsDirectory = 2;

// What is at `path`, without following a symbolic link at the path itself (lstat): 2 for a
// directory, 1 for anything else that exists (a symbolic link, even to a directory, is 1),
// 0 when nothing can be found there. A path that ends in '/' always gives 0, so a directory's
// plan path never probes as a file. Every failure of the probe gives 0.
// Thread: any.
int PathKind(const std::string& path);

// The same answers for the paths below one folder, reached from that folder's descriptor one
// folder at a time without following a link or entering another device, so the length of a
// path never matters. The folder is opened once, by its path (a link there is followed, as
// the search followed it); when it cannot be opened, or is not the folder the search saw
// (`device`, `inode`, when `known`), every path probes as 0. A path that does not begin with
// the folder's path and a '/' probes as 0. Copies share the descriptor.
// Thread: any; one probe is used by one thread at a time.
class PathKindBelow {
  public:
    PathKindBelow(const std::string& root, std::uint64_t device, std::uint64_t inode, bool known);
    int operator()(const std::string& path) const;

  private:
    std::string prefix_;         // the root's path with one '/' at its end
    std::shared_ptr<int> root_;  // its descriptor, or -1
};

}  // namespace kelvane
