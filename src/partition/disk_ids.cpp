// New disk IDs and the backup GPT at the end of the device.
#include "partition/disk_ids.h"

#include <algorithm>
#include <cstring>

#include "partition/little_endian.h"

namespace velmora {
namespace {

using namespace partition_bytes;

constexpr std::size_t kUniqueGuidOffset = 16;  // in an entry

std::uint64_t device_sectors(Device& device) {
    return device.size() / device.sector_size();
}

// The backup table as it must be for `primary`: same entries, the header's
// own and alternate LBAs swapped, its array right in front of it.
GptTable backup_for(const GptTable& primary, std::uint64_t backup_lba) {
    GptTable b = primary;
    b.header.my_lba = backup_lba;
    b.header.alternate_lba = primary.header.my_lba;
    b.header.entries_lba =
        backup_lba -
        primary.header.entries_sectors(static_cast<std::uint32_t>(primary.header_sector.size()));
    b.seal();
    return b;
}

// A backup that mirrors the primary: valid, at the LBA the primary names,
// with the same disk GUID, array shape and entries.
bool mirrors(const GptRead& backup, const GptTable& primary) {
    if (backup.status != GptStatus::ok) return false;
    const GptHeader& b = backup.table.header;
    const GptHeader& p = primary.header;
    return b.alternate_lba == p.my_lba && b.disk_guid == p.disk_guid &&
           b.entry_count == p.entry_count && b.entry_size == p.entry_size &&
           b.first_usable_lba == p.first_usable_lba && b.last_usable_lba == p.last_usable_lba &&
           std::equal(backup.table.entries().begin(), backup.table.entries().end(),
                      primary.entries().begin(), primary.entries().end());
}

// A fresh GUID unlike every one in `taken`, which it joins.
Guid fresh_guid(const RandomSource& random, std::vector<Guid>& taken) {
    for (;;) {
        const Guid g = Guid::random_v4(random);
        if (std::find(taken.begin(), taken.end(), g) == taken.end()) {
            taken.push_back(g);
            return g;
        }
    }
}

void new_mbr_signature(Device& device, const RandomSource& random, NewDiskIds& out) {
    out.old_signature = read_mbr_signature(device);
    std::uint32_t sig = 0;
    while (sig == 0 || sig == out.old_signature) {
        std::uint8_t b[4];
        random(b, sizeof b);
        sig = get_le32(b);
    }
    write_mbr_signature(device, sig);
    device.flush();
    out.new_signature = sig;
    out.written = true;
}

void new_gpt_ids(Device& device, const RandomSource& random, NewDiskIds& out) {
    GptRead primary = read_gpt(device, 1);
    out.gpt_status = primary.status;
    if (primary.status != GptStatus::ok) return;
    GptTable& p = primary.table;
    const GptRead backup = read_gpt(device, p.header.alternate_lba);
    const bool backup_mirrors = mirrors(backup, p);

    // Every GUID the disk had stays out of the new ones.
    std::vector<Guid> taken = {p.header.disk_guid};
    const auto entries = parse_gpt_entries(p.entries(), p.header);
    for (const auto& e : entries)
        if (e.used()) taken.push_back(e.unique);

    out.old_disk_guid = p.header.disk_guid;
    out.new_disk_guid = fresh_guid(random, taken);
    p.header.disk_guid = out.new_disk_guid;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].used()) continue;
        const Guid g = fresh_guid(random, taken);
        std::memcpy(
            p.entry_sectors.data() + std::size_t{i} * p.header.entry_size + kUniqueGuidOffset,
            g.bytes.data(), 16);
        out.partitions.push_back({i, entries[i].unique, g});
    }
    p.seal();

    GptTable b;
    if (backup_mirrors) {
        // Patched in place, so whatever else its sectors hold stays as it was.
        b = backup.table;
        std::copy(p.entries().begin(), p.entries().end(), b.entries().begin());
        b.header.disk_guid = out.new_disk_guid;
        b.seal();
    } else {
        b = backup_for(p, p.header.alternate_lba);
        out.backup_rebuilt = true;
    }
    // Backup first: until the primary is written the disk reads as its old self.
    write_gpt(device, b);
    device.flush();
    write_gpt(device, p);
    device.flush();
    out.written = true;
}

}  // namespace

NewDiskIds assign_new_disk_ids(Device& device, const RandomSource& random) {
    NewDiskIds out;
    out.style = detect_partition_style(device);
    if (out.style == PartitionStyle::mbr) new_mbr_signature(device, random, out);
    if (out.style == PartitionStyle::gpt) new_gpt_ids(device, random, out);
    return out;
}

GptRelocation move_gpt_backup_to_end(Device& device) {
    GptRelocation out;
    out.style = detect_partition_style(device);
    if (out.style != PartitionStyle::gpt) return out;

    GptRead primary = read_gpt(device, 1);
    out.gpt_status = primary.status;
    if (primary.status != GptStatus::ok) return out;
    GptTable& p = primary.table;
    const std::uint32_t ss = device.sector_size();
    const std::uint64_t last = device_sectors(device) - 1;
    const std::uint64_t n = p.header.entries_sectors(ss);
    out.old_backup_lba = out.new_backup_lba = p.header.alternate_lba;
    out.old_last_usable_lba = out.new_last_usable_lba = p.header.last_usable_lba;
    // The primary's checks keep alternate-LBA inside the device; at the end already: done.
    if (p.header.alternate_lba >= last) return out;

    const std::uint64_t new_last_usable = last - n - 1;
    if (new_last_usable < p.header.last_usable_lba) return out;  // would cut into used space

    p.header.alternate_lba = last;
    p.header.last_usable_lba = new_last_usable;
    p.seal();
    const GptTable b = backup_for(p, last);

    auto sector0 = read_sectors(device, 0, 1);
    out.protective_mbr_grown = grow_protective_mbr(sector0, last + 1);

    // The new backup first: until the primary points at it, the old one serves.
    write_gpt(device, b);
    device.flush();
    write_gpt(device, p);
    if (out.protective_mbr_grown) write_sectors(device, 0, sector0);
    device.flush();

    // The old backup header now lies in free space; a tool that searches for
    // GPT headers must not find it. (Its sector may already lie under the new array.)
    if (out.old_backup_lba < b.header.entries_lba) {
        auto stale = read_sectors(device, out.old_backup_lba, 1);
        if (std::memcmp(stale.data(), "EFI PART", 8) == 0 &&
            get_le64(stale.data() + 24) == out.old_backup_lba) {
            std::fill(stale.begin(), stale.end(), 0);
            write_sectors(device, out.old_backup_lba * ss, stale);
            device.flush();
        }
    }

    out.new_backup_lba = last;
    out.new_last_usable_lba = new_last_usable;
    out.written = true;
    return out;
}

}  // namespace velmora
