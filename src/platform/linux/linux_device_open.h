// Opening Linux block devices for the jobs: always past the page cache
// (O_DIRECT), targets exclusively (O_EXCL), with the alignment the device asks.
#pragma once

#include <string>

#include "os/device.h"

namespace velmora {

// How a job holds a block device.
enum class LinuxOpen {
    read,             // a source, a snapshot-free read of a disk or partition
    read_back,        // the verification's second, plain reader beside the held target
    write_exclusive,  // a target: O_EXCL, so nothing can mount it while the job runs
};

// Opens the block device at `path` (anything else is refused: a job never
// writes into a plain file that stands at a device's path) with O_DIRECT, and
// O_RDWR | O_EXCL for write_exclusive. Offsets, lengths and buffers must then
// be multiples of the logical sector size (BLKSSZGET); a device whose direct
// I/O needs a larger buffer alignment than the engines give (statx
// STATX_DIOALIGN) is refused. Throws OsError; EBUSY says in German that the
// device is in use.
DevicePtr open_linux_block_device(const std::string& path, LinuxOpen how);

}  // namespace velmora
