// BlockDevice: open and alignment checks, then straight on to the BlockFile.
#include "os/block_device.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "os/os_error.h"

namespace velmora {

namespace {

// The OS's own code for an invalid argument, so the error reads as the OS's would.
#ifdef _WIN32
constexpr std::int64_t INVALID_ARGUMENT = 87;  // ERROR_INVALID_PARAMETER
#else
constexpr std::int64_t INVALID_ARGUMENT = EINVAL;
#endif

}  // namespace

BlockFile open_block_file(const std::string& path, DeviceOptions options) {
    return BlockFile::open(path,
                           options.write ? BlockFile::Access::read_write : BlockFile::Access::read,
                           options.uncached);
}

DevicePtr BlockDevice::open(const std::string& path, DeviceOptions options,
                            std::uint32_t sector_size) {
    return std::make_unique<BlockDevice>(open_block_file(path, options), sector_size,
                                         options.uncached);
}

BlockDevice::BlockDevice(BlockFile file, std::uint32_t sector_size, bool uncached, bool raw,
                         std::function<void(BlockFile&)> before_close)
    : file_(std::move(file)),
      sector_size_(sector_size),
      uncached_(uncached),
      raw_(raw),
      before_close_(std::move(before_close)) {}

BlockDevice::~BlockDevice() {
    try {
        close();
    } catch (...) {
    }
}

void BlockDevice::check_open() const {
    if (!file_.is_open()) throw OsError(EBADF, "Gerät geschlossen", false);
}

void BlockDevice::check_aligned(const char* what, std::uint64_t offset, const void* buf,
                                std::size_t size) const {
    if (!uncached_ && !raw_) return;
    const std::uint64_t s = sector_size_;
    const auto address = reinterpret_cast<std::uintptr_t>(buf);
    if (offset % s == 0 && size % s == 0 && (!uncached_ || address % s == 0)) return;
    throw OsError(INVALID_ARGUMENT,
                  std::string(what) + " auf " + file_.path() + " bei Byte " +
                      std::to_string(offset) + ": " + std::to_string(size) + " Bytes nicht an " +
                      std::to_string(s) + "-Byte-Sektoren ausgerichtet",
                  false);
}

std::size_t BlockDevice::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    check_open();
    check_aligned("Lesefehler", offset, buf, size);
    return file_.read_at(offset, buf, size);
}

void BlockDevice::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    check_open();
    check_aligned("Schreibfehler", offset, buf, size);
    file_.write_all_at(offset, buf, size);
}

void BlockDevice::flush() {
    check_open();
    file_.sync();
}

void BlockDevice::update_properties() {
    if (raw_ && file_.is_open()) file_.update_properties();
}

std::uint64_t BlockDevice::size() {
    check_open();
    return file_.size();
}

void BlockDevice::close() {
    if (!file_.is_open()) return;
    if (before_close_) {
        auto hook = std::exchange(before_close_, {});
        try {
            hook(file_);
        } catch (...) {
        }
    }
    file_.close();
}

}  // namespace velmora
