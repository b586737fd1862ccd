// Telling the Linux kernel a disk's new partitions after the job rewrote its
// table behind the kernel's back, one partition at a time (BLKPG, as partx
// does): BLKRRPART is refused while the disk is held and, on kernels built
// without partition parsers, removes every partition instead.
#pragma once

#include <string>
#include <vector>

#include "os/log_callback.h"
#include "partition/partition_layout.h"

namespace velmora {

// What the kernel shows now: the partitions under `sysfs_disk` (e.g.
// "/sys/class/block/sdb"), from their partition, start and size files.
std::vector<PartitionSpan> kernel_partitions(const std::string& sysfs_disk);

// The calls that turn `now` into `wanted`: every partition that is gone or
// has moved is deleted first, then every new or moved one is added.
struct PartitionChanges {
    std::vector<PartitionSpan> remove;
    std::vector<PartitionSpan> add;
};
PartitionChanges partition_changes(const std::vector<PartitionSpan>& now,
                                   const std::vector<PartitionSpan>& wanted);

// Reads the table of the disk at `disk_path`, compares it with the kernel's
// partitions under `sysfs_disk` and sends the BLKPG calls. Returns false
// after logging one "⚠ " line per call the kernel refused (the partitions then
// appear after a replug or reboot); never throws.
bool update_kernel_partitions(const std::string& disk_path, const std::string& sysfs_disk,
                              const LogCallback& log);

}  // namespace velmora
