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

std::unique_ptr<MountedVolume> MountedVolume::Ext4(std::size_t sizeKiB, std::string& why) {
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
        RunCommand("mkfs.ext4 -q -F -m 0 -O ^has_journal '" + image + "'" + quiet) != 0) {
        why = "cannot make an ext4 image (mkfs.ext4)";
        return nullptr;
    }
    const std::string mount = "mount -o loop '" + image + "' '" + volume->mountPoint_ + "'";
    if (RunCommand(mount + quiet) != 0) {
        // The loop driver may not be loaded yet.
        RunCommand("modprobe loop" + quiet);
        if (RunCommand(mount + quiet) != 0) {
            why = "cannot loop-mount an image (no loop devices?)";
            return nullptr;
        }
    }
    volume->mounted_ = true;
    return volume;
}

std::unique_ptr<MountedVolume> MountedVolume::Tmpfs(const std::string& base, std::string& why) {
    std::unique_ptr<MountedVolume> volume(new MountedVolume);
    volume->holder_ = std::make_unique<TempDir>(base);
    volume->mountPoint_ = volume->holder_->Folder("mnt");
    if (mount("none", volume->mountPoint_.c_str(), "tmpfs", 0, "size=1m") != 0) {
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
    const std::string path = folder + "/filler";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const std::vector<char> block(4096, 'x');
    bool full = false;
    for (;;) {
        const ssize_t wrote = write(fd, block.data(), block.size());
        if (wrote < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // Blocks a write took without room for them show at the flush: written again below.
    fsync(fd);
    for (int i = 0; i < 64; ++i) {
        if (write(fd, block.data(), 1) < 0) {
            break;
        }
        fsync(fd);
    }
    close(fd);
    return full;
}

}  // namespace kelvane::test
