// FileDevice: a Device over a BlockFile, for ordinary files and devices opened
// by path (the benchmark, tests, the simulated machine's image files).
#pragma once

#include <string>

#include "os/block_file.h"
#include "os/device.h"

namespace velmora {

class FileDevice final : public Device {
  public:
    // Opens an existing file or device; never creates or truncates. Throws OsError.
    static DevicePtr open(const std::string& path, DeviceOptions options,
                          std::uint32_t sector_size = 512);

    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override;
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override;
    void flush() override;
    std::uint64_t size() override;
    std::uint32_t sector_size() const override { return sector_; }
    bool uncached() const override { return uncached_; }
    const std::string& path() const override { return file_.path(); }
    void close() override;

  private:
    FileDevice(BlockFile file, std::uint32_t sector, bool uncached)
        : file_(std::move(file)), sector_(sector), uncached_(uncached) {}

    BlockFile file_;
    std::uint32_t sector_;
    bool uncached_;
};

}  // namespace velmora
