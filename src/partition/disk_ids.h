// Partition-table fixes after a whole-disk copy: new disk IDs for a copy that
// stays attached next to its source, and the backup GPT moved to the end of a
// larger target. Each returns what it wrote, for the job's log.
#pragma once

#include <cstdint>
#include <vector>

#include "os/device.h"
#include "partition/gpt.h"
#include "partition/guid.h"
#include "partition/mbr.h"

namespace velmora {

struct NewDiskIds {
    struct Partition {
        std::uint32_t entry = 0;  // index in the entry array
        Guid old_guid;
        Guid new_guid;
    };

    PartitionStyle style = PartitionStyle::none;
    bool written = false;                  // false: the device was not changed
    GptStatus gpt_status = GptStatus::ok;  // GPT: why it was left as it is
    std::uint32_t old_signature = 0;       // MBR
    std::uint32_t new_signature = 0;
    Guid old_disk_guid;  // GPT
    Guid new_disk_guid;
    std::vector<Partition> partitions;  // every used entry
    bool backup_rebuilt = false;        // the backup was missing or damaged and was written anew
};

// Gives the disk new IDs: an MBR disk a new random nonzero signature (only
// those four bytes change); a GPT disk a new disk GUID and a new unique GUID
// for every used entry, in the primary and the backup table, with all CRCs
// recomputed. A GPT whose primary header or entries fail their checks is
// left as it is (written false, gpt_status says why); a damaged or missing
// backup is rebuilt from the primary. A disk without a partition table is
// left alone. Flushes what it wrote. Throws OsError when the device fails.
NewDiskIds assign_new_disk_ids(Device& device, const RandomSource& random = os_random_source());

struct GptRelocation {
    PartitionStyle style = PartitionStyle::none;
    bool written = false;                  // false: the device was not changed
    GptStatus gpt_status = GptStatus::ok;  // why a GPT was left as it is
    std::uint64_t old_backup_lba = 0;
    std::uint64_t new_backup_lba = 0;
    std::uint64_t old_last_usable_lba = 0;
    std::uint64_t new_last_usable_lba = 0;
    bool protective_mbr_grown = false;
};

// After a GPT disk was copied onto a larger device: writes the backup entry
// array and header at the device's end, sets the primary header's
// alternate-LBA and last-usable-LBA to match (CRCs recomputed), grows a pure
// protective MBR over the whole device and clears the stale backup header
// left where the source ended, so the extra space is free. Changes nothing
// when the backup already sits in the last sector, on MBR or blank disks,
// and on a GPT whose primary header or entries fail their checks (gpt_status
// says why). Flushes what it wrote. Throws OsError when the device fails.
GptRelocation move_gpt_backup_to_end(Device& device);

}  // namespace velmora
