// The used clusters of FAT12, FAT16 and FAT32, read from the FAT itself: the
// layout is simple enough that no library is needed. Everything in front of
// the data area (boot sector, reserved sectors, every FAT copy, the FAT12/16
// root folder) is copied whole; a cluster is free when its FAT entry is 0.
#include <cstdint>
#include <string>
#include <vector>

#include "filesystems/fs_readers.h"

namespace velmora {

namespace {

std::uint32_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

bool power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

UsedMapResult damaged(const std::string& why) {
    UsedMapResult r;
    r.reason = "FAT-Dateisystem beschädigt oder unbekannt: " + why;
    return r;
}

}  // namespace

UsedMapResult read_fat_map(const PartitionArea& part, const std::vector<unsigned char>& boot) {
    const std::uint32_t bps = le16(boot, 11);
    const std::uint32_t spc = boot[13];
    const std::uint32_t reserved = le16(boot, 14);
    const std::uint32_t fats = boot[16];
    const std::uint32_t root_entries = le16(boot, 17);
    const std::uint32_t media = boot[21];
    const std::uint32_t fat_sectors = le16(boot, 22) != 0 ? le16(boot, 22) : le32(boot, 36);
    const std::uint64_t sectors = le16(boot, 19) != 0 ? le16(boot, 19) : le32(boot, 32);

    if (bps < 512 || bps > 4096 || !power_of_two(bps) || !power_of_two(spc))
        return damaged("ungültige Sektor- oder Clustergröße");
    if (reserved == 0 || fats == 0 || fat_sectors == 0 || sectors == 0)
        return damaged("unvollständiger Startsektor");
    if (sectors * bps > part.length) return damaged("größer als die Partition");
    const std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bps - 1) / bps;
    const std::uint64_t data_start = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
    if (data_start >= sectors) return damaged("kein Datenbereich");
    const std::uint64_t clusters = (sectors - data_start) / spc;

    // The type follows from the cluster count alone.
    const unsigned bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    if (bits == 32 && root_entries != 0) return damaged("FAT32 mit festem Stammordner");
    if (bits != 32 && root_entries == 0) return damaged("FAT12/16 ohne Stammordner");
    const std::uint64_t fat_bytes = std::uint64_t{fat_sectors} * bps;
    if ((clusters + 2) * bits / 8 > fat_bytes) return damaged("FAT zu klein");

    std::vector<unsigned char> fat(static_cast<std::size_t>(fat_bytes));
    read_exact(part.dev, part.offset + std::uint64_t{reserved} * bps, fat.data(), fat.size());
    auto entry = [&](std::uint64_t n) -> std::uint32_t {
        if (bits == 32) return le32(fat, static_cast<std::size_t>(n * 4)) & 0x0FFFFFFF;
        if (bits == 16) return le16(fat, static_cast<std::size_t>(n * 2));
        const std::uint32_t pair = le16(fat, static_cast<std::size_t>(n + n / 2));
        return (n & 1) ? pair >> 4 : pair & 0xFFF;
    };
    // Entry 0 repeats the media byte: a cheap sign that this is a FAT at all.
    if ((entry(0) & 0xFF) != media) return damaged("erster FAT-Eintrag passt nicht");

    UsedMapResult r;
    r.map.emplace();
    r.map->fs = bits == 12 ? "FAT12" : bits == 16 ? "FAT16" : "FAT32";
    std::vector<ByteRange>& used = r.map->used;
    const std::uint64_t data_off = data_start * bps;
    const std::uint64_t cluster_bytes = std::uint64_t{spc} * bps;
    used.push_back({0, data_off});
    for (std::uint64_t n = 2; n < clusters + 2; ++n) {
        if (entry(n) == 0) continue;
        const std::uint64_t at = data_off + (n - 2) * cluster_bytes;
        if (!used.empty() && used.back().offset + used.back().length == at)
            used.back().length += cluster_bytes;
        else
            used.push_back({at, cluster_bytes});
    }
    // The sectors behind the last whole cluster belong to no cluster.
    const std::uint64_t data_end = data_off + clusters * cluster_bytes;
    if (data_end < part.length) used.push_back({data_end, part.length - data_end});
    return r;
}

}  // namespace velmora
