// BlockDevice: the Device over an open BlockFile, shared by the Win32 and the
// POSIX device code. It refuses misaligned raw I/O itself, since some OSes
// (and Wine) would let it through or fail it with a less telling error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/block_file.h"
#include "os/device.h"

namespace velmora {

class BlockDevice final : public Device {
  public:
    // `raw`: a disk or volume device, whose offsets and lengths must be
    // sector multiples even through the cache (Windows refuses anything else).
    // `before_close` runs once, right before the handle is closed (a volume
    // unlock); its failures are ignored, since closing releases it anyway.
    BlockDevice(BlockFile file, std::uint32_t sector_size, bool uncached, bool raw = false,
                std::function<void(BlockFile&)> before_close = {});
    ~BlockDevice() override;  // closes, ignoring a failure

    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override;
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override;
    void flush() override;
    std::uint64_t size() override;
    std::uint32_t sector_size() const override { return sector_size_; }
    bool uncached() const override { return uncached_; }
    const std::string& path() const override { return path_; }
    void close() override;

    // The open file, for the device-control calls of the platform code.
    BlockFile& file() { return file_; }

  private:
    // Throws OsError when a transfer is not sector-aligned: offset and length
    // on raw or uncached devices, the buffer address too when uncached.
    void check_aligned(const char* what, std::uint64_t offset, const void* buf,
                       std::size_t size) const;

    BlockFile file_;
    std::string path_;
    std::uint32_t sector_size_;
    bool uncached_;
    bool raw_;
    std::function<void(BlockFile&)> before_close_;
};

}  // namespace velmora
