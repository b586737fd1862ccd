// Writes a complete GPT disk onto a Device: protective MBR, primary header
// and entry array at the start, backup entry array and header at the end.
// The simulated machine makes its GPT disk images with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/device.h"
#include "partition/guid.h"

namespace velmora {

// Partition type GUIDs a Windows disk uses.
namespace gpt_type {
inline const Guid efi_system = Guid::from_string("C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
inline const Guid microsoft_reserved = Guid::from_string("E3C9E316-0B5C-4DB8-817D-F92DF00215AE");
inline const Guid microsoft_basic_data = Guid::from_string("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
inline const Guid windows_recovery = Guid::from_string("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC");
}  // namespace gpt_type

struct GptPartition {
    Guid type;
    Guid unique;
    std::uint64_t first_lba = 0;
    std::uint64_t last_lba = 0;  // inclusive
    std::u16string name;         // at most 36 UTF-16 code units
    std::uint64_t attributes = 0;
};

struct GptDiskLayout {
    Guid disk_guid;
    std::vector<GptPartition> partitions;  // in entry order
    std::uint32_t entry_count = 128;
    std::uint32_t entry_size = 128;  // 128 or a larger multiple of 8
};

// The LBAs partitions may use on a device of `device_bytes` with this array shape.
struct GptUsableArea {
    std::uint64_t first_lba = 0;
    std::uint64_t last_lba = 0;
};
GptUsableArea gpt_usable_area(std::uint64_t device_bytes, std::uint32_t sector_size,
                              std::uint32_t entry_count = 128, std::uint32_t entry_size = 128);

// Writes protective MBR, both headers and both entry arrays (the sectors in
// between are not touched) and flushes. Throws std::invalid_argument when the
// layout is impossible (zero or duplicate GUIDs, partitions outside the usable
// area or overlapping, more partitions than entries, names too long, device
// too small) and OsError when the device fails.
void write_gpt_disk(Device& device, const GptDiskLayout& layout);

}  // namespace velmora
