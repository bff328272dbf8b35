#include "platform/file_info.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvane {

namespace {

// The entry's own name: the text after the last '/', ignoring trailing ones ("/a/b/" is "b").
std::string OwnName(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    return slash == std::string::npos ? path.substr(0, end)
                                      : path.substr(slash + 1, end - slash - 1);
}

// The compression flag needs an open descriptor. Only regular files and directories are
// opened: opening a device or a FIFO could block or have side effects. An entry that cannot
// be opened (no read permission) counts as not compressed.
bool HasCompressionFlag(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    // The kernel reads and writes an int here, whatever the ioctl's declared type says.
    int flags = 0;
    const bool compressed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL) != 0;
    close(fd);
    return compressed;
}

FileTime ToFileTime(const statx_timestamp& t) {
    return FileTime{static_cast<std::int64_t>(t.tv_sec), t.tv_nsec};
}

}  // namespace

bool ReadFileInfo(const std::string& path, FileInfo& info, int& error) {
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0) {
        error = errno;
        return false;
    }
    const bool isDirectory = S_ISDIR(st.stx_mode);
    const bool isRegular = S_ISREG(st.stx_mode);
    FileInfo result;
    result.isDirectory = isDirectory;
    result.size = static_cast<std::int64_t>(st.stx_size);
    result.readOnly = (st.stx_mode & S_IWUSR) == 0;
    const std::string name = OwnName(path);
    result.hidden = !name.empty() && name[0] == '.';
    result.system = !isDirectory && !isRegular;
    result.compressed = (isDirectory || isRegular) && HasCompressionFlag(path);
    result.hasBirthTime = (st.stx_mask & STATX_BTIME) != 0;
    if (result.hasBirthTime) {
        result.birthTime = ToFileTime(st.stx_btime);
    }
    result.modifiedTime = ToFileTime(st.stx_mtime);
    info = result;
    error = 0;
    return true;
}

}  // namespace kelvane
