// POSIX form of the raw device calls: regular files (the simulated machine's
// images) and block devices.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>

#include "os/os_error.h"
#include "os/raw_device.h"

namespace velmora {

std::uint64_t get_size(const std::string& path) {
    if (path.empty()) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::uint64_t size = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            size = static_cast<std::uint64_t>(st.st_size);
        }
#ifdef __linux__
        else if (S_ISBLK(st.st_mode)) {
            std::uint64_t len = 0;
            if (::ioctl(fd, BLKGETSIZE64, &len) == 0) size = len;
        }
#endif
    }
    ::close(fd);
    return size;
}

VolumeHandle lock_and_dismount_path(const std::string& path, const std::string& letter) {
    // Both errors are plain OS errors (never "access denied"): the job shows
    // their own message.
    if (path.empty()) throw OsError(ENOENT, lock_open_message(letter), false);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw OsError(errno, lock_open_message(letter), false);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
        // For a block device, exclusive use is the dismount: it is refused
        // while a file system is mounted on it.
        const int excl = ::open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
        const int err = errno;
        ::close(fd);
        if (excl < 0) throw OsError(err, lock_dismount_message(letter), false);
        fd = excl;
    } else {
        ::flock(fd, LOCK_EX | LOCK_NB);  // the lock is advisory; a refusal is ignored
    }
    return VolumeHandle{fd};
}

void unlock_volume(VolumeHandle handle) {
    if (handle.raw < 0) return;
    const int fd = static_cast<int>(handle.raw);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace velmora

#endif
