// Telling a missing path, a file and a directory apart.
#pragma once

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

}  // namespace kelvane
