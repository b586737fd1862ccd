// The partition tables of the simulated disk images: writing a disk's table
// from its description, reading the partitions back from an image, and the
// disk ID (MBR signature or GPT disk GUID) Windows tells disks apart by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace velmora {

struct SimTableEntry {
    std::uint64_t offset = 0;  // bytes
    std::uint64_t size = 0;    // bytes
    bool efi = false;          // an EFI system partition (never given a letter)
    bool hidden = false;       // a partition Windows gives no letter (reserved, recovery)
};

// The MBR signature a freshly built disk gets: distinct for every disk number.
std::uint32_t sim_mbr_signature(const SimDisk& disk);

// Writes the partition table of `disk` into its image at `path`. Throws OsError.
void write_partition_table(const std::string& path, const SimDisk& disk);

// The partitions the image at `path` holds by its table, sorted by offset;
// empty when it holds no valid table.
std::vector<SimTableEntry> read_partition_table(const std::string& path, const SimDisk& disk);

// "GPT" when the image holds a protective MBR, else "MBR".
std::string read_partition_style(const std::string& path, const SimDisk& disk);

// "MBR:{signature}" or "GPT:{disk GUID}" as read from the image, or "" when
// the image has no table or an all-zero ID.
std::string read_disk_id(const std::string& path, const SimDisk& disk);

}  // namespace velmora
