// The plan of a clone that copies only what the file systems use: which byte
// ranges of the source are copied, and how many bytes of free space are left
// out. Every partition whose file system is not understood is copied whole,
// and so is everything outside the partitions (tables, gaps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filesystems/used_map.h"
#include "os/byte_range.h"
#include "os/device.h"
#include "os/log_callback.h"

namespace velmora {

// One partition of the copy: [offset, offset + length) of the source, whose
// bytes are read from `dev` at `dev_offset` (a shadow copy at 0, or the
// source disk itself at `offset`).
struct MappedArea {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Device* dev = nullptr;
    std::uint64_t dev_offset = 0;
    std::string name;  // for the log: "Partition 2", "Laufwerk E:"
    // The driver's cluster bitmap of `dev`, where `dev` is a volume or a
    // shadow copy; empty for a disk handle.
    BitmapSource bitmap = {};
};

struct UsedPlan {
    std::vector<ByteRange> extents;  // what to copy, sorted, within [0, total)
    std::uint64_t skipped = 0;       // bytes of [0, total) not in them
};

// Reads each area's map (logging per area what it found or why it is copied
// whole) and plans the copy of [0, total).
UsedPlan plan_used_copy(const std::vector<MappedArea>& areas, std::uint64_t total,
                        const LogCallback& log);

}  // namespace velmora
