// Building a GPT disk from a layout.
#include "partition/gpt_builder.h"

#include <algorithm>
#include <stdexcept>

#include "partition/gpt.h"
#include "partition/mbr.h"

namespace velmora {
namespace {

// Turns a layout into the sectors of a GPT disk, with all checking and serializing done before the
// first write, so a rejected layout leaves the device untouched. write_gpt_disk derives the usable
// area from the device size and array shape, passes the layout through check_layout, then builds
// the entry array once and puts it into two tables that differ in their LBAs and CRCs. The usable
// area and the backup's position both rest on the array length rounded up to whole sectors here:
// 128 entries of 128 bytes take 32 sectors of 512 bytes, or 4 of 4096.
std::uint64_t array_sectors(std::uint32_t sector_size, std::uint32_t count, std::uint32_t size) {
    return (std::uint64_t{count} * size + sector_size - 1) / sector_size;
}

void check_layout(const GptDiskLayout& layout, const GptUsableArea& area) {
    if (layout.disk_guid.is_zero()) throw std::invalid_argument("GPT disk GUID is zero");
    if (layout.partitions.size() > layout.entry_count)
        throw std::invalid_argument("more partitions than GPT entries");
    // Pointers into the layout, so sorting by LBA leaves the entry order alone. While the loop
    // runs, it also holds the partitions already accepted, which the duplicate search compares
    // against.
    std::vector<const GptPartition*> sorted;
    for (const auto& p : layout.partitions) {
        if (p.type.is_zero() || p.unique.is_zero())
            throw std::invalid_argument("GPT partition with a zero GUID");
        if (p.unique == layout.disk_guid) throw std::invalid_argument("duplicate GPT GUID");
        for (const auto* q : sorted)
            if (q->unique == p.unique) throw std::invalid_argument("duplicate GPT GUID");
        if (p.first_lba > p.last_lba || p.first_lba < area.first_lba || p.last_lba > area.last_lba)
            throw std::invalid_argument("GPT partition outside the usable area");
        sorted.push_back(&p);
    }
    // Once sorted, comparing neighbours is enough, because the loop above has ensured first_lba <=
    // last_lba for each range. Ends are inclusive: after 2048..4095 a partition may start at 4096,
    // but 4095 counts as overlap.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first_lba < b->first_lba; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->first_lba <= sorted[i - 1]->last_lba)
            throw std::invalid_argument("GPT partitions overlap");
}

}  // namespace

GptUsableArea gpt_usable_area(std::uint64_t device_bytes, std::uint32_t sector_size,
                              std::uint32_t entry_count, std::uint32_t entry_size) {
    const std::uint64_t sectors = device_bytes / sector_size;
    const std::uint64_t n = array_sectors(sector_size, entry_count, entry_size);
    // MBR, primary header and array, then backup array and header.
    if (sectors < 2 * n + 4) throw std::invalid_argument("device too small for a GPT");
    return {2 + n, sectors - n - 2};
}

void write_gpt_disk(Device& device, const GptDiskLayout& layout) {
    const std::uint32_t ss = device.sector_size();
    // Must precede the area calculation and the serializing, which both rely on a plausible array
    // shape. The product is taken in 64 bits so that a huge count cannot wrap below the limit.
    if (layout.entry_count == 0 || layout.entry_size < 128 || layout.entry_size % 8 != 0 ||
        std::uint64_t{layout.entry_count} * layout.entry_size > GptHeader::kMaxEntryArrayBytes)
        throw std::invalid_argument("impossible GPT entry array");
    const std::uint64_t sectors = device.size() / ss;
    const GptUsableArea area =
        gpt_usable_area(device.size(), ss, layout.entry_count, layout.entry_size);
    check_layout(layout, area);
    const std::uint64_t n = array_sectors(ss, layout.entry_count, layout.entry_size);

    std::vector<GptEntry> entries;
    for (const auto& p : layout.partitions)
        entries.push_back({p.type, p.unique, p.first_lba, p.last_lba, p.attributes, p.name});
    auto array = serialize_gpt_entries(entries, layout.entry_count, layout.entry_size);
    // Pads the array to whole sectors, since it is written sector by sector.
    array.resize(static_cast<std::size_t>(n * ss), 0);

    GptTable primary;
    primary.header.my_lba = 1;
    primary.header.alternate_lba = sectors - 1;
    primary.header.first_usable_lba = area.first_lba;
    primary.header.last_usable_lba = area.last_lba;
    primary.header.disk_guid = layout.disk_guid;
    primary.header.entries_lba = 2;
    primary.header.entry_count = layout.entry_count;
    primary.header.entry_size = layout.entry_size;
    primary.header_sector.assign(ss, 0);
    primary.entry_sectors = array;
    primary.seal();

    GptTable backup = primary;
    backup.header.my_lba = sectors - 1;
    backup.header.alternate_lba = 1;
    // The backup array ends right before the backup header. With 1000 sectors and n = 32 the
    // usable area ends at 966, the array fills 967..998 and the header sits at 999.
    backup.header.entries_lba = sectors - 1 - n;
    // The copied header sector still holds the primary's LBAs and CRC, so it has to be sealed
    // again after the changes.
    backup.seal();

    const auto mbr = protective_mbr(sectors, ss);
    write_sectors(device, 0, mbr);
    write_gpt(device, primary);
    write_gpt(device, backup);
    device.flush();
}

}  // namespace velmora
