// BlockFile: an open file or raw device with positioned reads and writes and
// no buffering layer of its own; every failure is raised as OsError naming the
// path. POSIX uses pread/pwrite/fsync, Win32 ReadFile/WriteFile with an
// OVERLAPPED offset and FlushFileBuffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/byte_range.h"

namespace velmora {

class BlockFile {
  public:
    enum class Access { read, read_write };

    // Opens an existing file or device (UTF-8 path, e.g. "\\.\PhysicalDrive1");
    // never creates or truncates. `direct` bypasses the OS page cache
    // (O_DIRECT / FILE_FLAG_NO_BUFFERING); offsets, sizes and buffers must
    // then be aligned to the device's sector size.
    static BlockFile open(const std::string& path, Access access, bool direct = false);

#ifndef _WIN32
    // Takes over a descriptor the caller opened with flags open() does not
    // offer (O_EXCL for a block device that is about to be written).
    static BlockFile adopt(int fd, std::string path) {
        return BlockFile(fd, std::move(path));
    }
#endif

    BlockFile() = default;
    ~BlockFile();  // closes, ignoring a failure
    BlockFile(BlockFile&& other) noexcept;
    BlockFile& operator=(BlockFile&& other) noexcept;
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    bool is_open() const;
    const std::string& path() const {
        return path_;
    }

    // One read call at `offset`. Returns the number of bytes really read:
    // fewer than `size` near the end, 0 at or past the end.
    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size);

    // Writes all `size` bytes at `offset` (one call unless the OS writes short).
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size);

    // Makes the OS write everything it holds for this file to the device.
    void sync();

    // Discards the ranges (sector-aligned) on an SSD that supports it: Linux
    // BLKDISCARD per range where the kernel's rotational flag is 0; Windows
    // one IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES trim per batch of ranges,
    // once the device said it supports trim (StorageDeviceTrimProperty).
    // False, with nothing discarded, for plain files, rotational devices and
    // devices without discard; throws OsError when the device fails it.
    bool discard(const std::vector<ByteRange>& ranges);

    // Length in bytes of the file or device: the device's own length
    // (IOCTL_DISK_GET_LENGTH_INFO) first, the file size where it has none.
    std::uint64_t size();

    // IOCTL_DISK_UPDATE_PROPERTIES on Windows; nothing elsewhere. Never throws.
    void update_properties();

    // Closes; raises the OS's failure, but the handle is released either way.
    void close();

    // The OS handle, for device-control calls; the BlockFile keeps owning it.
#ifdef _WIN32
    void* native_handle() const {
        return handle_;
    }
#else
    int native_handle() const {
        return handle_;
    }
#endif

  private:
#ifdef _WIN32
    using Handle = void*;
    static Handle invalid_handle();
#else
    using Handle = int;
    static constexpr Handle invalid_handle() {
        return -1;
    }
#endif
    BlockFile(Handle handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    Handle handle_ = invalid_handle();
    std::string path_;
};

}  // namespace velmora
