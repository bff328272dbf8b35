// The process's current directory, which the folder chooser moves as the user browses.
#pragma once

#include <string>

#include "platform/files.h"  // CurrentDirectory()

namespace kelvane {

// Makes `path` the current directory. Returns false with `error` set to the errno when it
// cannot be entered (missing, not a folder, no search permission). Thread: main thread only:
// every relative path of the program resolves against the result.
bool ChangeCurrentDirectory(const std::string& path, int& error);

// `path` made absolute against `base` (when it is relative) and cleaned by its text alone:
// "." segments and doubled or trailing '/' go, ".." takes away the segment before it (never
// above the root). Symbolic links are not resolved, so a folder reached through a link keeps
// the name the user gave it. Returns "/" for the root; the empty text only when both are
// empty. Example: LexicalPath("/home/u", "a/../b/") is "/home/u/b".
std::string LexicalPath(const std::string& base, const std::string& path);

// `path` cleaned by its text as LexicalPath cleans it, its first `rootLength` bytes (a drive or
// share; 0 for none) kept as they are and never climbed above. Thread: any.
std::string CleanBelowRoot(const std::string& path, std::size_t rootLength);

// The folder above an absolute clean path: "/a/b" gives "/a", "/a" gives "/", "/" gives "/".
std::string ParentPath(const std::string& path);

}  // namespace kelvane
