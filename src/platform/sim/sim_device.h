// SimDevice: one open handle of the simulated machine (a disk, a volume or a
// shadow copy), a window onto an image file. Every read, write, flush and
// close first asks the machine whether Windows would allow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/block_file.h"
#include "os/device.h"

namespace velmora {

// What one handle is: the machine's rules look at these.
struct SimHandle {
    enum class Kind { disk, volume, snapshot };
    Kind kind = Kind::disk;
    std::intptr_t id = 0;           // unique per open
    std::int64_t disk = -1;         // the disk it lies on
    std::string letter;             // volume and snapshot: the volume's letter
    std::string path;               // the device path it was opened by
    std::uint64_t base = 0;         // its offset 0 in the backing file
    std::uint64_t disk_offset = 0;  // its offset 0 on the disk (where the disk's faults lie)
    std::uint64_t length = 0;       // device length (a volume: its whole partition)
    std::uint64_t fs_size = 0;      // volume and snapshot: bytes its file system covers
    std::uint32_t sector = 512;     // the sector size the handle reports
    // The sector size its I/O must keep to (its disk's): 0, the same as `sector`.
    std::uint32_t medium_sector = 0;
    std::uint32_t io_sector() const { return medium_sector ? medium_sector : sector; }
    bool write = false;
    bool dasd = false;   // extended DASD I/O allowed: the whole partition, not only the file system
    bool locks = false;  // this handle holds the volume's lock (locked and dismounted)
    bool uncached = false;  // opened past the OS cache: buffers must be sector-aligned
    // A volume handle: a BitLocker volume reads decrypted (its first sector
    // as the plain one the image keeps behind the BitLocker boot sector).
    bool decrypted = false;
};

// The machine side of a handle's calls; SimulatedSystem implements it.
class SimDeviceHost {
  public:
    virtual ~SimDeviceHost() = default;
    // Bytes of a read at `offset` the handle may see (fewer near a limit, 0
    // past it); throws OsError when Windows would refuse the read.
    virtual std::size_t sim_check_read(const SimHandle& h, std::uint64_t offset,
                                       std::size_t size) = 0;
    // Throws OsError when Windows would refuse the write.
    virtual void sim_check_write(const SimHandle& h, std::uint64_t offset, std::size_t size) = 0;
    virtual void sim_wrote(const SimHandle& h) = 0;
    // A lying disk: the bytes of `data` (a write of `size` bytes at `offset`)
    // as they land on the medium. Nothing changes on a healthy disk.
    virtual void sim_alter_write(const SimHandle& h, std::uint64_t offset, std::byte* data,
                                 std::size_t size) = 0;
    // True when a write of `size` bytes at `offset` would land altered.
    virtual bool sim_corrupts(const SimHandle& h, std::uint64_t offset, std::size_t size) = 0;
    // The device length the handle reports (faults may change it or fail it).
    virtual std::uint64_t sim_size(const SimHandle& h) = 0;
    virtual void sim_flush(const SimHandle& h) = 0;  // may throw an injected failure
    virtual void sim_flushed(const SimHandle& h) = 0;
    virtual void sim_closed(const SimHandle& h) = 0;             // never throws
    virtual void sim_update_properties(const SimHandle& h) = 0;  // never throws
};

class SimDevice final : public Device {
  public:
    SimDevice(SimDeviceHost& host, SimHandle handle, BlockFile file)
        : host_(host), h_(std::move(handle)), file_(std::move(file)) {}
    ~SimDevice() override;

    std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) override;
    void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) override;
    void flush() override;
    std::uint64_t size() override;
    std::uint32_t sector_size() const override { return h_.sector; }
    bool uncached() const override { return h_.uncached; }
    void update_properties() override;
    const std::string& path() const override { return h_.path; }
    void close() override;

    const SimHandle& handle() const { return h_; }

  private:
    void check_open() const;
    // An uncached handle takes only sector-aligned buffers, as Windows does.
    void check_buffer(const void* buf) const;
    // Puts the plain first sector of a BitLocker volume over the `got`
    // bytes read at `offset` (before BITLOCKER_PLAIN_AT).
    void show_decrypted(std::uint64_t offset, void* buf, std::size_t got);

    SimDeviceHost& host_;
    SimHandle h_;
    BlockFile file_;
    bool closed_ = false;
};

}  // namespace velmora
