// POSIX form of the OS devices: BlockFile descriptors, the logical sector
// size from BLKSSZGET on block devices, flock or exclusive opens for the lock.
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
#include <memory>

#include "os/block_device.h"
#include "os/os_device.h"
#include "os/os_error.h"
#include "os/raw_device.h"

namespace velmora {

namespace {

constexpr std::uint32_t FILE_SECTOR = 512;

std::uint32_t logical_sector_size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return FILE_SECTOR;
#ifdef __linux__
    int size = 0;
    if (::ioctl(fd, BLKSSZGET, &size) == 0 && size > 0) return static_cast<std::uint32_t>(size);
#endif
    return FILE_SECTOR;
}

}  // namespace

DevicePtr open_block_device(const std::string& path, DeviceOptions options) {
    BlockFile file = open_block_file(path, options);
    const std::uint32_t sector =
        options.sector_size ? options.sector_size : logical_sector_size(file.native_handle());
    return std::make_unique<BlockDevice>(std::move(file), sector, options.uncached);
}

DevicePtr open_volume_device(const std::string& path, DeviceOptions options) {
    // No file system limits raw reads of a block device or an image here.
    return open_block_device(path, options);
}

DevicePtr open_locked_volume_device(const std::string& path, const std::string& letter,
                                    bool uncached) {
    if (path.empty()) throw OsError(ENOENT, lock_open_message(letter), false);
    BlockFile file;
    try {
        file = BlockFile::open(path, BlockFile::Access::read_write, uncached);
    } catch (const OsError& e) {
        throw OsError(e.code(), lock_open_message(letter), false);
    }
    int exclusive = -1;
    struct stat st {};
    if (::fstat(file.native_handle(), &st) == 0 && S_ISBLK(st.st_mode)) {
        // For a block device, exclusive use is the dismount: an O_EXCL open
        // is refused while a file system is mounted on it, and while it stays
        // open nothing can mount it.
        exclusive = ::open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
        if (exclusive < 0) throw OsError(errno, lock_dismount_message(letter), false);
    } else {
        ::flock(file.native_handle(), LOCK_EX | LOCK_NB);  // advisory; a refusal is ignored
    }
    const std::uint32_t sector = logical_sector_size(file.native_handle());
    return std::make_unique<BlockDevice>(std::move(file), sector, uncached, false,
                                         [exclusive](BlockFile& f) {
                                             ::flock(f.native_handle(), LOCK_UN);
                                             if (exclusive >= 0) ::close(exclusive);
                                         });
}

}  // namespace velmora

#endif
