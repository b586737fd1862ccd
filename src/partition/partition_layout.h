// Where a disk's partitions lie, as its partition table says: the numbers and
// byte ranges the OS must know after the table was rewritten behind its back
// (a whole-disk clone, a wipe).
#pragma once

#include <cstdint>
#include <vector>

#include "os/device.h"

namespace velmora {

struct PartitionSpan {
    int number = 0;           // 1-based, as the kernel numbers it (sdb1, sdb5 …)
    std::uint64_t start = 0;  // bytes from the start of the disk
    std::uint64_t size = 0;   // bytes; never 0
    bool operator==(const PartitionSpan&) const = default;
};

// The partitions of `device`: the GPT's used entries (the backup table at
// the disk's end when the primary is damaged), else the MBR's primary
// partitions and the logical ones of its extended partition (numbered from 5,
// the extended container itself as a one-sector span, as Linux shows it).
// Empty for a disk without a valid table (a wiped one). Entries that reach past
// the disk are left out. Throws OsError when the device fails a read.
std::vector<PartitionSpan> read_partition_layout(Device& device);

}  // namespace velmora
