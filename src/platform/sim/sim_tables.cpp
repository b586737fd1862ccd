// Partition tables of the simulated disks. GPT images are written by the
// partition area's builder over a file device, so the simulated machine holds
// the same tables a real disk does.
#include "platform/sim/sim_tables.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "os/block_device.h"
#include "partition/gpt.h"
#include "partition/gpt_builder.h"
#include "partition/little_endian.h"
#include "platform/sim/sim_image.h"

namespace velmora {

namespace {

constexpr std::uint8_t MBR_TYPE_HIDDEN = 0x27;  // Windows recovery environment
constexpr std::uint8_t MBR_TYPE_GPT = 0xEE;     // protective MBR

// GUIDs that stay the same from one build of a machine to the next.
Guid sim_guid(std::uint32_t kind, std::int64_t disk, std::uint32_t index) {
    // The sixteen bytes are four groups of four: a fixed start (56 57 58 59), then kind, disk
    // number and index, each with its low byte first. Kind 1 is used for a disk's own GUID and
    // kind 2 for its partitions, so the two cannot collide. Kind 2, disk 1, index 3 gives 56 57 58
    // 59 02 00 00 40 81 00 00 00 03 00 00 00.
    Guid g;
    const std::uint64_t n = static_cast<std::uint64_t>(disk);
    for (std::size_t i = 0; i < 4; ++i) {
        g.bytes[i] = static_cast<std::uint8_t>(0x56 + i);
        g.bytes[4 + i] = static_cast<std::uint8_t>(kind >> (8 * i));
        g.bytes[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
        g.bytes[12 + i] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    g.bytes[7] = static_cast<std::uint8_t>((g.bytes[7] & 0x0F) | 0x40);  // version 4
    // The variant bits replace the top two bits of the low disk byte, so disk numbers 0 to 63 stay
    // distinct here.
    g.bytes[8] = static_cast<std::uint8_t>((g.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return g;
}

// A label as a GPT partition name (UTF-8 → UTF-16, BMP only, at most 36 units).
std::u16string gpt_name(const std::string& utf8) {
    std::u16string out;
    // The index advances by the length of the sequence just decoded, and the loop ends at the end
    // of the text or once the name field is full, which cuts longer labels.
    for (std::size_t i = 0; i < utf8.size() && out.size() < GptEntry::kNameUnits;) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t len = 1;
        if (c >= 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            // "ä" arrives as C3 A4: (0x03 << 6) | 0x24 gives 0xE4, one UTF-16 unit for two bytes.
            cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            len = 2;
        }
        out.push_back(static_cast<char16_t>(cp));
        i += len;
    }
    return out;
}

// Tests the boot signature and the type byte of the first MBR entry, which sits 4 bytes into the
// entry table at 446. The size test comes first so that a short buffer is never indexed.
bool is_gpt_image(const std::vector<std::uint8_t>& sector0) {
    return sector0.size() >= 512 && sector0[510] == 0x55 && sector0[511] == 0xAA &&
           sector0[446 + 4] == MBR_TYPE_GPT;
}

// The primary GPT of the image, when it is valid.
std::optional<GptTable> read_primary_gpt(const std::string& path, const SimDisk& disk) {
    // A failed open, a read error and an invalid table all end as nullopt, so callers treat them
    // alike, as a disk without a usable GPT.
    try {
        DevicePtr dev = BlockDevice::open(path, DeviceOptions{}, disk.sector_size);
        GptRead r = read_gpt(*dev, 1);
        if (r.status != GptStatus::ok) return std::nullopt;
        return r.table;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write_gpt_table(const std::string& path, const SimDisk& disk) {
    GptDiskLayout layout;
    layout.disk_guid = sim_guid(1, disk.number, 0);
    std::uint32_t index = 0;
    for (const auto& p : disk.partitions) {
        GptPartition gp;
        // EFI has to be tested before the letter: an EFI partition usually has no letter either
        // and would otherwise be typed as a recovery partition.
        gp.type = p.fs_type == "EFI" ? gpt_type::efi_system
                  : p.letter.empty() ? gpt_type::windows_recovery
                                     : gpt_type::microsoft_basic_data;
        // Counting starts at 1 and follows the order of the description, so reordering the
        // partitions changes their GUIDs.
        gp.unique = sim_guid(2, disk.number, ++index);
        gp.first_lba = p.offset / disk.sector_size;
        // GPT's last LBA is inclusive. With 512-byte sectors, a 1 MiB partition at offset 1 MiB
        // runs from LBA 2048 to 4095.
        gp.last_lba = (p.offset + p.size) / disk.sector_size - 1;
        gp.name = gpt_name(p.label.empty() ? p.fs_type : p.label);
        layout.partitions.push_back(gp);
    }
    DevicePtr dev = BlockDevice::open(path, DeviceOptions{true, false}, disk.sector_size);
    write_gpt_disk(*dev, layout);
    dev->close();
}

}  // namespace

std::uint32_t sim_mbr_signature(const SimDisk& disk) {
    // The multiplier is odd, so multiplying modulo 2^32 maps different 32-bit disk numbers to
    // different results, and the XORs keep them different. Disk 0 gives 0x564D0001.
    return 0x564D0000u ^ (static_cast<std::uint32_t>(disk.number) * 0x9E3779B1u) ^ 0x1u;
}

void write_partition_table(const std::string& path, const SimDisk& disk) {
    // Any style other than "GPT" takes the MBR path, and a disk without partitions then gets an
    // MBR with no entries.
    if (disk.partition_style == "GPT") return write_gpt_table(path, disk);
    std::vector<MbrEntry> entries;
    for (const auto& p : disk.partitions) {
        // A partition without a letter that is no EFI partition is one
        // Windows keeps hidden (a recovery partition).
        const std::uint8_t type =
            p.letter.empty() && p.fs_type != "EFI" ? MBR_TYPE_HIDDEN : mbr_type_for(p.fs_type);
        entries.push_back({p.offset, p.size, type, p.boot_manager == "bios"});
    }
    write_bytes(path, 0, mbr_sector(entries, sim_mbr_signature(disk), disk.sector_size));
}

std::vector<SimTableEntry> read_partition_table(const std::string& path, const SimDisk& disk) {
    std::vector<SimTableEntry> out;
    std::vector<std::uint8_t> sector0;
    try {
        sector0 = read_bytes(path, 0, disk.sector_size);
    } catch (const std::exception&) {
        return out;  // an unreadable image holds no partitions
    }
    if (is_gpt_image(sector0)) {
        const std::optional<GptTable> t = read_primary_gpt(path, disk);
        // There is no fallback to the MBR entries here, because the protective entry would then
        // show up as a partition.
        if (!t) return out;
        for (const GptEntry& e : parse_gpt_entries(t->entries(), t->header)) {
            if (!e.used()) continue;
            const bool hidden =
                e.type == gpt_type::windows_recovery || e.type == gpt_type::microsoft_reserved;
            // The inverse of the arithmetic in write_gpt_table: LBAs 2048 to 4095 are 2048
            // sectors, which is 1 MiB at 512 bytes each.
            out.push_back({e.first_lba * disk.sector_size,
                           (e.last_lba - e.first_lba + 1) * disk.sector_size,
                           e.type == gpt_type::efi_system, hidden});
        }
        // GPT slots may be filled in any order, while callers are promised partitions by offset.
        std::sort(out.begin(), out.end(), [](const SimTableEntry& a, const SimTableEntry& b) {
            return a.offset < b.offset;
        });
        return out;
    }
    const std::vector<MbrEntry> entries = parse_mbr(sector0, disk.sector_size);
    for (const auto& e : entries)
        out.push_back({e.offset, e.size, e.type == MBR_TYPE_EFI, e.type == MBR_TYPE_HIDDEN});
    return out;
}

// Only the protective entry decides, so a disk with a damaged GPT still answers "GPT" while
// read_partition_table finds no partitions on it. An unreadable image counts as "MBR".
std::string read_partition_style(const std::string& path, const SimDisk& disk) {
    try {
        return is_gpt_image(read_bytes(path, 0, disk.sector_size)) ? "GPT" : "MBR";
    } catch (const std::exception&) {
        return "MBR";
    }
}

std::string read_disk_id(const std::string& path, const SimDisk& disk) {
    std::vector<std::uint8_t> s;
    try {
        s = read_bytes(path, 0, disk.sector_size);
    } catch (const std::exception&) {
        return "";
    }
    if (s[510] != 0x55 || s[511] != 0xAA) return "";
    if (is_gpt_image(s)) {
        const std::optional<GptTable> t = read_primary_gpt(path, disk);
        // A GPT disk is identified by its GUID alone; the signature field of its protective MBR is
        // not used as a substitute.
        if (!t || t->header.disk_guid.is_zero()) return "";
        return "GPT:" + t->header.disk_guid.to_string();
    }
    const std::uint32_t sig = partition_bytes::get_le32(s.data() + 440);
    if (sig == 0) return "";
    // "MBR:", eight hex digits and the terminator take 13 bytes. The signature of a freshly built
    // disk 0 reads "MBR:564D0001".
    char buf[16];
    std::snprintf(buf, sizeof buf, "MBR:%08X", sig);
    return buf;
}

}  // namespace velmora
