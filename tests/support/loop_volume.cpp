#include "tests/support/loop_volume.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tests/support/test_trash.h"

namespace kelvane::test {

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<MountedVolume> MountedVolume::Image(std::size_t sizeKiB, const std::string& mkfs,
                                                    std::string& why) {
    if (geteuid() != 0) {
        why = "a loop-mounted volume needs root";
        return nullptr;
    }
    std::unique_ptr<MountedVolume> volume(new MountedVolume);
    volume->holder_ = std::make_unique<TempDir>(ScratchBase());
    const std::string image = volume->holder_->path() + "/volume.img";
    volume->mountPoint_ = volume->holder_->Folder("mnt");
    const std::string quiet = " >/dev/null 2>&1";
    if (RunCommand("truncate -s " + std::to_string(sizeKiB) + "K '" + image + "'" + quiet) != 0 ||
        RunCommand(mkfs + " '" + image + "'" + quiet) != 0) {
        why = "cannot make a file system image (" + mkfs + ")";
        return nullptr;
    }
    const std::string mount = "mount -o loop '" + image + "' '" + volume->mountPoint_ + "'";
    if (RunCommand(mount + quiet) != 0) {
        // The loop driver (or the file system's module) may not be loaded yet.
        RunCommand("modprobe loop" + quiet);
        RunCommand("modprobe btrfs" + quiet);
        if (RunCommand(mount + quiet) != 0) {
            why = "cannot loop-mount an image (no loop devices, or no driver for it?)";
            return nullptr;
        }
    }
    volume->mounted_ = true;
    return volume;
}

std::unique_ptr<MountedVolume> MountedVolume::Ext4(std::size_t sizeKiB, std::string& why) {
    return Image(sizeKiB, "mkfs.ext4 -q -F -m 0 -O ^has_journal", why);
}

std::unique_ptr<MountedVolume> MountedVolume::Btrfs(std::string& why) {
    if (RunCommand("command -v mkfs.btrfs >/dev/null 2>&1") != 0) {
        why = "mkfs.btrfs is not installed (btrfs-progs)";
        return nullptr;
    }
    // A little above the smallest volume mkfs.btrfs makes.
    return Image(160 * 1024, "mkfs.btrfs -q -f", why);
}

std::unique_ptr<MountedVolume> MountedVolume::Tmpfs(const std::string& base, std::string& why,
                                                    std::size_t sizeKiB) {
    std::unique_ptr<MountedVolume> volume(new MountedVolume);
    volume->holder_ = std::make_unique<TempDir>(base);
    volume->mountPoint_ = volume->holder_->Folder("mnt");
    const std::string options = "size=" + std::to_string(sizeKiB) + "k";
    if (mount("none", volume->mountPoint_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why = "cannot mount a tmpfs (needs root)";
        return nullptr;
    }
    volume->mounted_ = true;
    return volume;
}

MountedVolume::~MountedVolume() {
    if (mounted_) {
        // Lazily: a descriptor a failed test left open must not keep the mount (and the loop
        // device, which mount -o loop frees with it) in place.
        umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

bool FillFileSystem(const std::string& folder) {
    const std::vector<char> block(512, 'x');  // below any block size: the last one fills too
    // Blocks set aside for writes not yet flushed come free at each flush: fill again, in a
    // new file, until not even one block can be had.
    for (int round = 0; round < 64; ++round) {
        const std::string path = folder + "/filler" + std::to_string(round);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return errno == ENOSPC;
        }
        std::size_t wrote = 0;
        while (write(fd, block.data(), block.size()) > 0) {
            ++wrote;
        }
        const bool full = errno == ENOSPC;
        fsync(fd);
        close(fd);
        if (!full) {
            return false;
        }
        if (wrote == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kelvane::test
