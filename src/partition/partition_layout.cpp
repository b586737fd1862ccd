// Reading a disk's partition layout from its GPT or MBR.
#include "partition/partition_layout.h"

#include <set>

#include "partition/gpt.h"
#include "partition/little_endian.h"
#include "partition/mbr.h"

namespace velmora {
namespace {

using partition_bytes::get_le32;

// Produces numbered byte ranges for the partitions of a disk. read_partition_layout picks the path
// by partition style: gpt_layout walks the entries of the first table that passes its checks,
// mbr_layout takes the four primary slots and then follows the chain of logical ones. Both hand
// their LBAs to add_span, which drops impossible ranges and converts sectors to bytes, so a
// damaged entry costs only itself and not the whole list.
constexpr std::size_t kMbrEntries = 0x1BE;
constexpr int kMaxLogical = 128;  // a chain longer than this is a loop or damage

bool is_extended(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// What base applies depends on the slot: the disk start for sector 0, the boot record itself for a
// logical partition, the extended partition's start for a link to the next record.
struct MbrSlot {
    std::uint8_t type = 0;
    std::uint64_t first = 0;  // sectors, relative to the table's own base
    std::uint64_t count = 0;
};

MbrSlot mbr_slot(const std::vector<std::uint8_t>& sector, int i) {
    const std::uint8_t* e = sector.data() + kMbrEntries + 16 * static_cast<std::size_t>(i);
    return MbrSlot{e[4], get_le32(e + 8), get_le32(e + 12)};
}

bool has_boot_signature(const std::vector<std::uint8_t>& sector) {
    return sector.size() >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
}

void add_span(std::vector<PartitionSpan>& out, int number, std::uint64_t first_lba,
              std::uint64_t sectors, std::uint32_t ss, std::uint64_t disk_sectors) {
    // The start is tested against the disk size first, so the subtraction cannot wrap. Comparing
    // the length with the remaining sectors also avoids the overflow that first_lba + sectors
    // could have.
    if (sectors == 0 || first_lba == 0 || first_lba >= disk_sectors ||
        sectors > disk_sectors - first_lba)
        return;
    out.push_back(PartitionSpan{number, first_lba * ss, sectors * ss});
}

std::vector<PartitionSpan> gpt_layout(const GptTable& table, std::uint32_t ss,
                                      std::uint64_t disk_sectors) {
    std::vector<PartitionSpan> out;
    const std::vector<GptEntry> entries = parse_gpt_entries(table.entries(), table.header);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const GptEntry& e = entries[i];
        if (!e.used() || e.last_lba < e.first_lba) continue;
        // The number is the slot index plus one, so unused slots leave gaps: entries in slots 0
        // and 2 become 1 and 3.
        add_span(out, static_cast<int>(i + 1), e.first_lba, e.last_lba - e.first_lba + 1, ss,
                 disk_sectors);
    }
    return out;
}

std::vector<PartitionSpan> mbr_layout(Device& device, const std::vector<std::uint8_t>& sector0,
                                      std::uint32_t ss, std::uint64_t disk_sectors) {
    std::vector<PartitionSpan> out;
    std::uint64_t extended_base = 0;
    for (int i = 0; i < 4; ++i) {
        const MbrSlot s = mbr_slot(sector0, i);
        if (s.type == 0) continue;
        if (is_extended(s.type)) {
            // Linux shows the container as a tiny partition of its own.
            add_span(out, i + 1, s.first, s.count == 0 ? 0 : (ss == 512 ? 2 : 1), ss, disk_sectors);
            // Only the first extended partition starts a chain; further ones are listed but not
            // followed.
            if (extended_base == 0) extended_base = s.first;
            continue;
        }
        add_span(out, i + 1, s.first, s.count, ss, disk_sectors);
    }
    // Logical partitions: a chain of boot records inside the extended one.
    std::set<std::uint64_t> seen;
    std::uint64_t ebr = extended_base;
    for (int n = 5; ebr != 0 && ebr < disk_sectors && n < 5 + kMaxLogical; ++n) {
        // A record visited before means the chain loops.
        if (!seen.insert(ebr).second) break;
        const std::vector<std::uint8_t> sector = read_sectors(device, ebr, 1);
        if (!has_boot_signature(sector)) break;
        const MbrSlot logical = mbr_slot(sector, 0);
        const MbrSlot next = mbr_slot(sector, 1);
        if (logical.type != 0)
            add_span(out, n, ebr + logical.first, logical.count, ss, disk_sectors);
        if (!is_extended(next.type) || next.first == 0) break;
        // Links count from the extended partition, not from the current record. With the base at
        // 1000, a link of 500 leads to sector 1500, and a logical partition at 63 there starts at
        // 1563.
        ebr = extended_base + next.first;
    }
    return out;
}

}  // namespace

std::vector<PartitionSpan> read_partition_layout(Device& device) {
    const std::uint32_t ss = device.sector_size();
    const std::uint64_t disk_sectors = device.size() / ss;
    // Sector 0 holds the partition table, so a smaller disk has no room for a partition, and the
    // last LBA used below is at least 1.
    if (disk_sectors < 2) return {};
    const std::vector<std::uint8_t> sector0 = read_sectors(device, 0, 1);
    const PartitionStyle style = detect_partition_style(device);
    if (style == PartitionStyle::gpt) {
        GptRead primary = read_gpt(device, 1);
        if (primary.status == GptStatus::ok) return gpt_layout(primary.table, ss, disk_sectors);
        // The backup header is looked for in the disk's last sector, because the alternate LBA in
        // a rejected primary header cannot be relied on.
        GptRead backup = read_gpt(device, disk_sectors - 1);
        if (backup.status == GptStatus::ok) return gpt_layout(backup.table, ss, disk_sectors);
        return {};
    }
    if (style == PartitionStyle::mbr) return mbr_layout(device, sector0, ss, disk_sectors);
    return {};
}

}  // namespace velmora
