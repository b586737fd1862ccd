// UsedMap: which bytes of one partition its file system uses, so a clone can
// leave out the free space. Read from the partition's own metadata by a
// reader per file system; whatever no reader understands has no map and is
// copied whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/byte_range.h"
#include "os/device.h"
#include "os/volume_bitmap.h"

namespace velmora {

struct UsedMap {
    std::string fs;  // "FAT32", "ext4", "NTFS", …
    // Sorted, merged, non-empty extents relative to the partition's start;
    // metadata the file system needs (boot sectors, tables, bitmaps, the
    // NTFS backup boot sector) is part of them.
    std::vector<ByteRange> used;
    std::uint64_t length = 0;  // the partition's length in bytes
    // From the cluster bitmap the file system driver reported, not read
    // from the metadata by a reader of our own.
    bool reported = false;

    std::uint64_t used_bytes() const;
};

struct UsedMapResult {
    std::optional<UsedMap> map;
    // Without a map: why, in German, for the log ("BitLocker-verschlüsselt …").
    std::string reason;
};

// The cluster bitmap the file system driver reports for the device a map is
// read from (System::volume_bitmap); nothing where it reports none.
using BitmapSource = std::function<std::optional<VolumeBitmap>()>;

// Reads the map of the partition [offset, offset + length) of `dev`. Never
// throws: a read error, a damaged or unknown file system, an encrypted
// volume, one not cleanly shut down all give no map and a reason. For NTFS,
// FAT and exFAT the reported `bitmap` is used first, laid out by the boot
// sector read here; without one the readers of the metadata decide.
UsedMapResult read_used_map(Device& dev, std::uint64_t offset, std::uint64_t length,
                            const BitmapSource& bitmap = {});

// Sorts and merges touching or overlapping extents, drops empty ones and
// clips them to [0, limit).
std::vector<ByteRange> merged_extents(std::vector<ByteRange> extents, std::uint64_t limit);

// Exactly `size` bytes at `offset` of `dev`, read in whole sectors of the
// device (raw and uncached devices take nothing else). Throws OsError on a
// failed read, std::runtime_error when the device ends first.
void read_exact(Device& dev, std::uint64_t offset, void* buf, std::size_t size);

}  // namespace velmora
