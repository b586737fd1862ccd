// The used map of a partition from a cluster bitmap the file system driver
// reported (Windows' FSCTL_GET_VOLUME_BITMAP): its cluster numbers turned
// into byte offsets by the file system's own layout, read from its boot
// sector on the same device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filesystems/used_map.h"
#include "os/volume_bitmap.h"

namespace velmora {

// Where a file system's clusters lie in its partition.
struct ClusterLayout {
    std::string fs;  // "NTFS", "FAT32", "exFAT", …
    std::uint64_t cluster_bytes = 0;
    std::uint64_t lcn0 = 0;      // partition offset of LCN 0 (NTFS 0; FAT and exFAT: cluster 2)
    std::uint64_t clusters = 0;  // clusters the bitmap has to cover
};

// The layout from the partition's first sector (`boot`, at least 512 bytes)
// for NTFS, FAT12/16/32 and exFAT; `why` says what is wrong when there is
// none (a damaged or foreign boot sector, a file system beyond `length`).
std::optional<ClusterLayout> cluster_layout(const std::vector<unsigned char>& boot,
                                            std::uint64_t length, std::string& why);

// The map of a partition of `length` bytes: everything in front of LCN 0 and
// behind the last cluster (FAT's reserved sectors and FATs, NTFS's backup
// boot sector) copied whole, and each cluster in use. No map when the bitmap
// does not describe exactly the layout's clusters.
UsedMapResult map_from_bitmap(const ClusterLayout& layout, const VolumeBitmap& bitmap,
                              std::uint64_t length);

}  // namespace velmora
