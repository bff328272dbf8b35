// A second file system for tests: an ext4 or btrfs image made by the test and loop-mounted (as
// root), or a tmpfs mounted on a folder.
#pragma once

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace kelvane::test {

// A mounted file system, unmounted (lazily, even when a test failed half way) and removed
// when it goes. Thread: the test's.
class MountedVolume {
  public:
    // An ext4 file system of `sizeKiB` KiB (no blocks reserved for root) in an image file
    // below ScratchBase(), mounted through a loop device. Returns nullptr with `why` set when
    // it cannot be made (not root, no loop devices, no mkfs.ext4).
    static std::unique_ptr<MountedVolume> Ext4(std::size_t sizeKiB, std::string& why);
    // A btrfs file system of a size mkfs.btrfs accepts, made and mounted the same way;
    // nullptr with `why` set also when mkfs.btrfs is not installed.
    static std::unique_ptr<MountedVolume> Btrfs(std::string& why);
    // A tmpfs of `sizeKiB` KiB mounted on a fresh folder below `base` (the build's file
    // system).
    static std::unique_ptr<MountedVolume> Tmpfs(const std::string& base, std::string& why,
                                                std::size_t sizeKiB = 1024);
    ~MountedVolume();

    // The mount point: the volume's top directory.
    const std::string& path() const { return mountPoint_; }

  private:
    MountedVolume() = default;
    // An image of `sizeKiB` KiB made by the command `mkfs` (given the image's path) and
    // loop-mounted.
    static std::unique_ptr<MountedVolume> Image(std::size_t sizeKiB, const std::string& mkfs,
                                                std::string& why);

    std::unique_ptr<TempDir> holder_;  // holds the image and the mount point
    std::string mountPoint_;
    bool mounted_ = false;
};

// Runs a shell command; returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);

// Fills the file system holding `folder` until it has no free block left (a file "filler"
// in `folder`). Returns false when it could not.
bool FillFileSystem(const std::string& folder);

}  // namespace kelvane::test
