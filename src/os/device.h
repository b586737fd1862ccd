// Device: one open disk, volume, shadow-copy device or image file, as the
// System hands it to the engines. The engines never open paths themselves, so
// the System decides how a device is opened (the handle that holds a volume's
// lock, extended DASD I/O allowed, the page cache bypassed) and a simulated
// machine can refuse what Windows refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/byte_range.h"

namespace velmora {

// What a caller asks of a device when it opens one.
struct DeviceOptions {
    bool write = false;     // read-write instead of read-only
    bool uncached = false;  // bypass every OS cache (FILE_FLAG_NO_BUFFERING / O_DIRECT)
    // The logical sector size the caller knows the device to have, for a
    // device that cannot tell it (a shadow copy: its disk's); 0 asks the device.
    std::uint32_t sector_size = 0;
};

class Device {
  public:
    virtual ~Device() = default;

    // One read at `offset`. Returns the number of bytes really read: fewer
    // than `size` at the end of the device, 0 at or past the end. Throws
    // OsError when the device refuses or fails the read.
    virtual std::size_t read_at(std::uint64_t offset, void* buf, std::size_t size) = 0;

    // Writes all `size` bytes at `offset`. Throws OsError.
    virtual void write_all_at(std::uint64_t offset, const void* buf, std::size_t size) = 0;

    // Makes the OS write everything it holds for this device to the medium.
    // Throws OsError.
    virtual void flush() = 0;

    // Length in bytes. Throws OsError.
    virtual std::uint64_t size() = 0;

    // Tells the medium that [offset, offset + length) holds nothing worth
    // keeping (TRIM), where the device is an SSD that supports it; its bytes
    // are then undefined. False, with nothing changed, elsewhere. Throws
    // OsError when a supported discard fails.
    virtual bool discard(std::uint64_t offset, std::uint64_t length) {
        (void)offset;
        (void)length;
        return false;
    }
    // discard() of many ranges, in as few requests as the device allows.
    // False, with nothing changed, where the device does not support it.
    // By default one discard() per range.
    virtual bool discard_ranges(const std::vector<ByteRange>& ranges) {
        for (const ByteRange& r : ranges)
            if (!discard(r.offset, r.length)) return false;
        return true;
    }

    // Logical sector size in bytes (512 or 4096): raw offsets and lengths
    // must be multiples of it.
    virtual std::uint32_t sector_size() const = 0;

    // True when reads and writes bypass every OS cache.
    virtual bool uncached() const = 0;

    // Tells the OS that the partition table on this disk was rewritten, so it
    // reads it again (IOCTL_DISK_UPDATE_PROPERTIES); nothing for a device
    // that is no disk. Never throws: a disk that misses it is read again when
    // it comes online.
    virtual void update_properties() {}

    // The path it was opened by, for messages.
    virtual const std::string& path() const = 0;

    // Releases the handle and whatever it holds (a volume lock ends with it).
    // Raises the OS's failure, but the handle is released either way; a
    // second call does nothing.
    virtual void close() = 0;
};

using DevicePtr = std::unique_ptr<Device>;

}  // namespace velmora
