// Cluster numbers of a reported volume bitmap turned into partition offsets.
// NTFS counts LCN 0 from the partition's first byte; FAT and exFAT count the
// bitmap from the first cluster of the data area (cluster 2), so what lies in
// front of it (boot and reserved sectors, the FATs, FAT12/16's root folder,
// exFAT's boot region) is copied whole.
#include "filesystems/bitmap_map.h"

#include <cstring>

namespace velmora {

namespace {

// Builds the value from the highest byte down, so the bytes 00 02 give 0x0200 = 512. The index is
// unchecked; cluster_layout refuses fewer than 512 bytes before a parser runs.
std::uint64_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Zero needs its own test, since 0 & (0 - 1) is 0 as well.
bool power_of_two(std::uint64_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Compares without the terminating zero, so the padding spaces in a name have to match too.
bool has_text(const std::vector<unsigned char>& b, std::size_t at, const char* text) {
    return std::memcmp(b.data() + at, text, std::strlen(text)) == 0;
}

std::optional<ClusterLayout> ntfs(const std::vector<unsigned char>& b, std::string& why) {
    const std::uint64_t bps = le(b, 11, 2);
    const std::uint64_t raw_spc = b[13];
    // Above 0x80 the byte is a negative power of two (clusters of 64 KiB and more).
    const std::uint64_t spc = raw_spc <= 0x80 ? raw_spc : std::uint64_t{1} << (256 - raw_spc);
    const std::uint64_t sectors = le(b, 0x28, 8);
    if (bps < 512 || bps > 4096 || !power_of_two(bps) || !power_of_two(spc) || sectors == 0) {
        why = "NTFS-Startsektor ungültig";
        return std::nullopt;
    }
    // The division drops a partial cluster at the end; map_from_bitmap copies that remainder as
    // its tail range.
    return ClusterLayout{"NTFS", bps * spc, 0, sectors / spc};
}

std::optional<ClusterLayout> exfat(const std::vector<unsigned char>& b, std::string& why) {
    const unsigned bps_shift = b[108];
    const unsigned spc_shift = b[109];
    const std::uint64_t heap = le(b, 88, 4);
    const std::uint64_t count = le(b, 92, 4);
    // The range test on bps_shift comes first, so 25 - bps_shift cannot wrap. Shifts of 9 and 3
    // give clusters of 4096 bytes.
    if (bps_shift < 9 || bps_shift > 12 || spc_shift > 25 - bps_shift || heap == 0 || count == 0) {
        why = "exFAT-Startsektor ungültig";
        return std::nullopt;
    }
    return ClusterLayout{"exFAT", std::uint64_t{1} << (bps_shift + spc_shift), heap << bps_shift,
                         count};
}

// Also the fallback for every boot sector that names neither NTFS nor exFAT, hence the 55 AA test
// before any field is used.
std::optional<ClusterLayout> fat(const std::vector<unsigned char>& b, std::string& why) {
    if (b[510] != 0x55 || b[511] != 0xAA) {
        why = "kein bekanntes Dateisystem";
        return std::nullopt;
    }
    const std::uint64_t bps = le(b, 11, 2);
    const std::uint64_t spc = b[13];
    const std::uint64_t reserved = le(b, 14, 2);
    const std::uint64_t fats = b[16];
    const std::uint64_t root_entries = le(b, 17, 2);
    // A 16-bit field of 0 means the count is in the 32-bit field; the same goes for the sector
    // total.
    const std::uint64_t fat_sectors = le(b, 22, 2) != 0 ? le(b, 22, 2) : le(b, 36, 4);
    const std::uint64_t sectors = le(b, 19, 2) != 0 ? le(b, 19, 2) : le(b, 32, 4);
    if (bps < 512 || bps > 4096 || !power_of_two(bps) || !power_of_two(spc) || reserved == 0 ||
        fats == 0 || fat_sectors == 0 || sectors == 0) {
        why = "FAT-Startsektor ungültig";
        return std::nullopt;
    }
    // First data sector, with the 32-byte root entries rounded up to whole sectors: 1 reserved + 2
    // * 9 FAT + 224 entries (14 sectors) = 33. Of 2880 sectors, 2847 remain, which at one sector
    // per cluster makes FAT12.
    const std::uint64_t data = reserved + fats * fat_sectors + (root_entries * 32 + bps - 1) / bps;
    if (data >= sectors) {
        why = "FAT ohne Datenbereich";
        return std::nullopt;
    }
    const std::uint64_t clusters = (sectors - data) / spc;
    const char* name = clusters < 4085 ? "FAT12" : clusters < 65525 ? "FAT16" : "FAT32";
    return ClusterLayout{name, bps * spc, data * bps, clusters};
}

}  // namespace

std::optional<ClusterLayout> cluster_layout(const std::vector<unsigned char>& boot,
                                            std::uint64_t length, std::string& why) {
    if (boot.size() < 512) {
        why = "Startsektor unvollständig";
        return std::nullopt;
    }
    const std::optional<ClusterLayout> l = has_text(boot, 3, "NTFS    ")   ? ntfs(boot, why)
                                           : has_text(boot, 3, "EXFAT   ") ? exfat(boot, why)
                                                                           : fat(boot, why);
    if (!l) return std::nullopt;
    // Testing lcn0 first keeps the subtraction from wrapping, and dividing the room left avoids a
    // product that could overflow.
    if (l->lcn0 >= length || l->clusters > (length - l->lcn0) / l->cluster_bytes) {
        why = l->fs + " größer als die Partition";
        return std::nullopt;
    }
    return l;
}

UsedMapResult map_from_bitmap(const ClusterLayout& layout, const VolumeBitmap& bitmap,
                              std::uint64_t length) {
    UsedMapResult r;
    // The byte count is rounded up: 2847 clusters need 356 bytes. A different cluster count would
    // put the bits at wrong offsets, so no map is given.
    if (bitmap.clusters != layout.clusters || bitmap.bits.size() < (bitmap.clusters + 7) / 8) {
        r.reason = "gemeldete Clusterbelegung (" + std::to_string(bitmap.clusters) +
                   " Cluster) passt nicht zum Startsektor (" + std::to_string(layout.clusters) +
                   " Cluster)";
        return r;
    }
    // Created only after the check, so a refused bitmap leaves the map empty and the reason set.
    r.map.emplace();
    r.map->fs = layout.fs;
    r.map->length = length;
    std::vector<ByteRange>& used = r.map->used;
    if (layout.lcn0 > 0) used.push_back({0, layout.lcn0});
    const std::uint64_t cs = layout.cluster_bytes;
    for (std::uint64_t n = 0; n < layout.clusters; ++n) {
        if (!bitmap.in_use(n)) continue;
        const std::uint64_t at = layout.lcn0 + n * cs;
        // Clusters come in ascending order, so comparing with the last range is enough to merge
        // neighbours. The first cluster can also extend the range in front of LCN 0: {0, 16896}
        // becomes {0, 17408} with 512-byte clusters.
        if (!used.empty() && used.back().offset + used.back().length == at)
            used.back().length += cs;
        else
            used.push_back({at, cs});
    }
    // Behind the last whole cluster: NTFS's backup boot sector, FAT's odd sectors.
    const std::uint64_t end = layout.lcn0 + layout.clusters * cs;
    // Added as a range of its own, even when it touches the last used cluster.
    if (end < length) used.push_back({end, length - end});
    return r;
}

}  // namespace velmora
