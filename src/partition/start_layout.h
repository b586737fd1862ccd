// What a disk's partition table says about starting an operating system from
// it: the partition the firmware starts from (the EFI system partition of a
// GPT, the active partition of an MBR) and the IDs every partition is known
// by, which Windows' boot configuration and its drive-letter table name.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "os/device.h"
#include "partition/guid.h"
#include "partition/mbr.h"

namespace velmora {

struct StartPartition {
    std::uint64_t offset = 0;  // bytes from the start of the disk
    std::uint64_t size = 0;    // bytes
    Guid unique;               // GPT: the partition's own GUID; zero on MBR
    // GPT: an EFI system partition (C12A7328-F81F-11D2-BA4B-00A0C93EC93B);
    // MBR: the active partition (boot indicator 0x80).
    bool starts = false;
    // A type Windows' own volumes have: GPT basic data, MBR NTFS/exFAT (0x07).
    bool windows_type = false;
};

struct StartLayout {
    PartitionStyle style = PartitionStyle::none;
    std::uint32_t mbr_signature = 0;  // MBR disks
    Guid disk_guid;                   // GPT disks
    // GPT: the used entries; MBR: the four primary slots in use (Windows
    // starts only from a primary partition), both in table order.
    std::vector<StartPartition> partitions;

    // The partition the firmware starts from, nothing when there is none.
    const StartPartition* start_partition() const;
    // The partition at byte `offset`, nothing when none starts there.
    const StartPartition* at(std::uint64_t offset) const;
};

// Reads the primary GPT or the MBR of `device`; an empty layout (style none)
// when neither is valid. Throws OsError when the device fails a read.
StartLayout read_start_layout(Device& device);

}  // namespace velmora
