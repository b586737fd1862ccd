// Partition tables of the simulated disks. GPT images are written by the
// partition area's builder over a file device, so the simulated machine holds
// the same tables a real disk does.
#include "platform/sim/sim_tables.h"

#include <algorithm>
#include <cstdio>

#include "platform/sim/sim_image.h"

namespace velmora {

namespace {
constexpr std::uint8_t MBR_TYPE_HIDDEN = 0x27;  // Windows recovery environment
}  // namespace

std::uint32_t sim_mbr_signature(const SimDisk& disk) {
    return 0x564D0000u ^ (static_cast<std::uint32_t>(disk.number) * 0x9E3779B1u) ^ 0x1u;
}

void write_partition_table(const std::string& path, const SimDisk& disk) {
    std::vector<MbrEntry> entries;
    for (const auto& p : disk.partitions) {
        // A partition without a letter that is no EFI partition is one
        // Windows keeps hidden (a recovery partition).
        const std::uint8_t type =
            p.letter.empty() && p.fs_type != "EFI" ? MBR_TYPE_HIDDEN : mbr_type_for(p.fs_type);
        entries.push_back({p.offset, p.size, type});
    }
    write_bytes(path, 0, mbr_sector(entries, sim_mbr_signature(disk), disk.sector_size));
}

std::vector<SimTableEntry> read_partition_table(const std::string& path, const SimDisk& disk) {
    std::vector<SimTableEntry> out;
    std::vector<MbrEntry> entries;
    try {
        entries = parse_mbr(read_bytes(path, 0, disk.sector_size), disk.sector_size);
    } catch (const std::exception&) {
        return out;  // an unreadable image holds no partitions
    }
    for (const auto& e : entries)
        out.push_back({e.offset, e.size, e.type == MBR_TYPE_EFI, e.type == MBR_TYPE_HIDDEN});
    return out;
}

std::string read_disk_id(const std::string& path, const SimDisk& disk) {
    std::vector<std::uint8_t> s;
    try {
        s = read_bytes(path, 0, disk.sector_size);
    } catch (const std::exception&) {
        return "";
    }
    if (s[510] != 0x55 || s[511] != 0xAA) return "";
    const std::uint32_t sig = static_cast<std::uint32_t>(s[440]) | (s[441] << 8) |
                              (s[442] << 16) | (static_cast<std::uint32_t>(s[443]) << 24);
    if (sig == 0) return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "MBR:%08X", sig);
    return buf;
}

}  // namespace velmora
