// Telling a missing path, a file and a directory apart.
#pragma once

#include <string>

namespace kelvane {

// What a path names: nothing that can be found, a directory, or anything else that exists
// (a file; a symbolic link is a file even when it points to a directory).
enum class PathIs { Missing, File, Directory };

// What is at `path`, without following a symbolic link at the path itself (lstat). A path
// that ends in '/' is always Missing, so a directory's plan path never probes as a file.
// Every failure of the probe gives Missing.
// Thread: any.
PathIs PathKind(const std::string& path);

}  // namespace kelvane
