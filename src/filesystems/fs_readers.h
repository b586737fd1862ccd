// The readers of single file systems behind read_used_map. Each gets the
// partition's first sector already read and answers with a map or a reason.
#pragma once

#include <cstdint>
#include <vector>

#include "filesystems/used_map.h"

namespace velmora {

// The partition [offset, offset + length) of a device.
struct PartitionArea {
    Device& dev;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

UsedMapResult read_fat_map(const PartitionArea& part, const std::vector<unsigned char>& boot);

// Only where the file system's library is built in (Linux); elsewhere these
// answer that the file system is not read here.
UsedMapResult read_ext_map(const PartitionArea& part);
UsedMapResult read_ntfs_map(const PartitionArea& part);

}  // namespace velmora
