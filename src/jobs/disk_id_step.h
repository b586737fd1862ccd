// The partition-table step of a whole-disk clone, run on the target after the
// copy and before it goes online: the backup GPT moved to the end of a larger
// target, and new disk IDs when the copy is to stay attached beside its source.
#pragma once

#include <cstdint>
#include <string>

#include "os/device.h"
#include "os/log_callback.h"
#include "partition/guid.h"
#include "partition/mbr.h"

namespace velmora {

struct DiskIdStepResult {
    PartitionStyle style = PartitionStyle::none;  // of the copy, as found
    bool new_ids = false;  // new IDs were written (otherwise the source's stay)
};

// Fixes the copied partition table on `target`, whose first `source_len` bytes
// now hold the source: when the target is longer and holds a GPT, its backup
// header and entries move to the end; with `new_ids`, the disk gets a new MBR
// signature or new GPT disk and partition GUIDs. A damaged GPT stays exactly
// as copied, with one "⚠ " line: a protective MBR without its boot signature,
// a primary or backup header or entry array that fails its checks, or a
// backup that does not mirror the primary (fixing it would hide what the
// source's table really holds). Logs
// what it wrote through `log`. Throws OsError when the device fails.
DiskIdStepResult fix_copied_disk_ids(Device& target, std::uint64_t source_len, bool new_ids,
                                     const LogCallback& log,
                                     const RandomSource& random = os_random_source());

}  // namespace velmora
