// The steps of a safe save (atomic_file.h) that each system takes its own way. ReplaceFile,
// written once above them, decides their order and what a failure undoes. Every step but the
// first two acts within the target's folder, held open as `dir`, on names in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::save {

// The file the save really replaces: a symbolic link is followed, so a settings file kept
// elsewhere and linked beside the program stays linked. A link that leads nowhere (or round
// in a circle) is refused with kNotRegularFile: the file the user meant is not there.
bool ResolveTarget(const std::string& path, std::string& target, int& error);

// Opens the folder `folder` for the steps below: a descriptor the caller closes, or -1 with
// `error` set (ENOENT when it is missing).
int OpenFolder(const std::string& folder, int& error);

// What a replaced file passes on to the file that takes its place, where the rename does not
// carry it over itself.
struct Kept {
    bool exists = false;
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// The entry `name` of `dir` as itself: nothing there (true, `kept.exists` false), or a regular
// file (true, `kept` filled). Anything else is an error (EISDIR, kNotRegularFile, an errno).
bool CheckTarget(int dir, const std::string& name, Kept& kept, int& error);

// The number of this process, for names no other process picks.
std::uint64_t ProcessNumber();

// Makes the new file `name` in `dir` for writing, failing when anything is there already
// (EEXIST). A descriptor the caller closes, or -1 with `error` set.
int CreateNew(int dir, const std::string& name, int& error);

// Gives the new file `fd` the owner and permission bits of the file it replaces, as far as the
// process may; nothing where the rename carries them over.
void PassOn(int fd, const Kept& kept);

// Removes the entry `name` of `dir` (the new file, after a failure).
void Remove(int dir, const std::string& name);

// Makes a rename in `dir` last across a crash, where the system needs it asked.
void SyncFolder(int dir);

// Opens the regular file `name` of `dir` for reading and writing in place, not following a
// link at the name: a descriptor the caller closes, or -1 with `error` set (kNotRegularFile
// for a link or anything else that is not a regular file; EISDIR for a folder).
int OpenInPlace(int dir, const std::string& name, int& error);

// Reads the whole open file `fd` from its start into `bytes`; false with `error` set.
bool ReadAll(int fd, std::string& bytes, int& error);

// Empties the open file `fd` and goes back to its start; false with errno set.
bool Truncate(int fd);

// Flushes the open file `fd` to the disk with the system's own call, whatever a test broke.
void Sync(int fd);

}  // namespace kelvane::save
