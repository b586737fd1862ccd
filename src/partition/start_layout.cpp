// Reading the start partition and the partition IDs of a disk.
#include "partition/start_layout.h"

#include "partition/gpt.h"
#include "partition/gpt_builder.h"
#include "partition/little_endian.h"

namespace velmora {

namespace {

// The four 16-byte entries start here and end at 0x1BE + 4 * 16 = 510, just before the sector's
// two signature bytes.
constexpr std::size_t kMbrEntries = 0x1BE;
constexpr std::uint8_t kActive = 0x80;

bool is_windows_mbr_type(std::uint8_t type) {
    return type == 0x07;  // NTFS and exFAT share it
}

void read_mbr(Device& device, StartLayout& out) {
    const std::uint32_t ss = device.sector_size();
    const std::vector<std::uint8_t> s = read_sectors(device, 0, 1);
    out.mbr_signature = read_mbr_signature(device);
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t* e = s.data() + kMbrEntries + 16 * static_cast<std::size_t>(i);
        const std::uint8_t type = e[4];
        const std::uint64_t first = partition_bytes::get_le32(e + 8);
        const std::uint64_t count = partition_bytes::get_le32(e + 12);
        // An entry counts as unused if any one of the three is zero. Skipped slots leave no gap,
        // so an index in the list is not a slot number.
        if (type == 0 || first == 0 || count == 0) continue;
        StartPartition p;
        // The 32-bit sector number was widened to 64 bits above, so disks beyond 4 GiB do not
        // wrap: 2048 * 512 = 1048576.
        p.offset = first * ss;
        p.size = count * ss;
        p.starts = e[0] == kActive;
        p.windows_type = is_windows_mbr_type(type);
        out.partitions.push_back(p);
    }
}

}  // namespace

// The first match in table order wins. The pointer leads into the partitions vector, so it is
// valid only while the layout lives and the vector is unchanged.
const StartPartition* StartLayout::start_partition() const {
    for (const StartPartition& p : partitions)
        if (p.starts) return &p;
    return nullptr;
}

// Only an exact start matches; an offset inside a partition gives nullptr.
const StartPartition* StartLayout::at(std::uint64_t offset) const {
    for (const StartPartition& p : partitions)
        if (p.offset == offset) return &p;
    return nullptr;
}

StartLayout read_start_layout(Device& device) {
    StartLayout out;
    const PartitionStyle style = detect_partition_style(device);
    if (style == PartitionStyle::mbr) {
        out.style = style;
        read_mbr(device, out);
        return out;
    }
    if (style != PartitionStyle::gpt) return out;
    const GptRead primary = read_gpt(device, 1);
    // The style is set only after this check, so a GPT disk whose primary table is not ok comes
    // back as style none.
    if (primary.status != GptStatus::ok) return out;
    out.style = style;
    out.disk_guid = primary.table.header.disk_guid;
    const std::uint32_t ss = device.sector_size();
    for (const GptEntry& e : parse_gpt_entries(primary.table.entries(), primary.table.header)) {
        // A reversed range would wrap around in the unsigned size below.
        if (!e.used() || e.last_lba < e.first_lba) continue;
        StartPartition p;
        p.offset = e.first_lba * ss;
        // The last sector belongs to the partition, hence the + 1: sectors 2048 to 4095 are 2048
        // sectors, 1 MiB at 512 bytes each.
        p.size = (e.last_lba - e.first_lba + 1) * ss;
        p.unique = e.unique;
        p.starts = e.type == gpt_type::efi_system;
        p.windows_type = e.type == gpt_type::microsoft_basic_data;
        out.partitions.push_back(p);
    }
    return out;
}

}  // namespace velmora
