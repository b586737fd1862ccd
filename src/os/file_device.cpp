// FileDevice: each call is one call on the BlockFile underneath.
#include "os/file_device.h"

#include <cerrno>

#include "os/os_error.h"

namespace velmora {

DevicePtr FileDevice::open(const std::string& path, DeviceOptions options,
                           std::uint32_t sector_size) {
    // Opened before the device is allocated, so a failed open throws with nothing to undo. The
    // sector size is taken from the separate parameter; options.sector_size is not read here.
    BlockFile f = BlockFile::open(
        path, options.write ? BlockFile::Access::read_write : BlockFile::Access::read,
        options.uncached);
    return DevicePtr(new FileDevice(std::move(f), sector_size, options.uncached));
}

std::size_t FileDevice::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    // After close() the call ends here with EBADF and never reaches the OS; the other operations
    // on file_ do the same.
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
    return file_.read_at(offset, buf, size);
}

void FileDevice::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
    file_.write_all_at(offset, buf, size);
}

void FileDevice::flush() {
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
    file_.sync();
}

std::uint64_t FileDevice::size() {
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
    return file_.size();
}

void FileDevice::close() {
    // Makes a repeated close harmless, even after one that threw, because BlockFile gives up its
    // handle before reporting the failure.
    if (file_.is_open()) file_.close();
}

}  // namespace velmora
