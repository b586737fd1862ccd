// BlockDevice: the Device over an open BlockFile: the disks, volumes and
// shadow-copy devices the OS device code opens, and plain files opened by path
// (the benchmark, tests, the simulated machine's image files). It refuses
// misaligned raw I/O itself, since some OSes (and Wine) would let it through or
// fail it with a less telling error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "os/block_file.h"
#include "os/device.h"

namespace velmora {

// Opens an existing file or device as `options` ask: read-write or read-only,
// the OS cache bypassed when uncached; never creates or truncates. Throws OsError.
BlockFile open_block_file(const std::string& path, DeviceOptions options);

class BlockDevice final : public Device {
  public:
    // Opens an existing file or device by path, with the sector size the
    // caller knows it to have; never creates or truncates. Throws OsError.
    static DevicePtr open(const std::string& path, DeviceOptions options,
                          std::uint32_t sector_size = 512);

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
    // Each range shrunk to the whole sectors inside it: a sector shared
    // with data the copy wrote is never handed back.
    bool discard(std::uint64_t offset, std::uint64_t length) override;
    bool discard_ranges(const std::vector<ByteRange>& ranges) override;
    std::uint32_t sector_size() const override { return sector_size_; }
    bool uncached() const override { return uncached_; }
    void update_properties() override;
    const std::string& path() const override { return file_.path(); }
    void close() override;

    // The open file, for the device-control calls of the platform code.
    BlockFile& file() { return file_; }

  private:
    // Throws OsError once the device is closed.
    void check_open() const;
    // Throws OsError when a transfer's offset or length is not sector-aligned
    // on a raw or uncached device.
    void check_aligned(const char* what, std::uint64_t offset, std::size_t size) const;
    // An uncached transfer from a buffer off the sector grid goes through an
    // aligned copy (the engines' own buffers are aligned and never need it).
    bool needs_bounce(const void* buf) const;

    BlockFile file_;
    std::uint32_t sector_size_;
    bool uncached_;
    bool raw_;
    std::function<void(BlockFile&)> before_close_;
};

}  // namespace velmora
