// Recognises the file system of a partition by its first sectors and hands it
// to its reader; what it does not recognise gets no map.
#include "filesystems/used_map.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "filesystems/bitlocker_sector.h"
#include "filesystems/bitmap_map.h"
#include "filesystems/fs_readers.h"

namespace velmora {

// Finds the used byte ranges of a partition and provides the sector-aligned read that goes with
// it. read_used_map reads the first 4 KiB, turns away volumes it will not map, then takes the
// driver's bitmap if one can be laid out, and otherwise picks a reader by signature. Whichever
// source answers, its extents pass through merged_extents before they leave, so they are sorted
// and free of overlaps. The sum in used_bytes depends on that, since an overlap would be counted
// twice.
std::uint64_t UsedMap::used_bytes() const {
    std::uint64_t n = 0;
    for (const ByteRange& r : used) n += r.length;
    return n;
}

std::vector<ByteRange> merged_extents(std::vector<ByteRange> extents, std::uint64_t limit) {
    std::vector<ByteRange> out;
    for (ByteRange& r : extents) {
        // Dropping extents that start at or past the limit first keeps `limit - r.offset` below
        // from wrapping. With limit 1000, {900, 300} becomes {900, 100} and {1000, 50} goes.
        if (r.offset >= limit || r.length == 0) continue;
        r.length = std::min(r.length, limit - r.offset);
        out.push_back(r);
    }
    std::sort(out.begin(), out.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : out) {
        // `<=` also joins extents that merely touch. After the clipping no end exceeds `limit`, so
        // these sums cannot overflow.
        if (!merged.empty() && r.offset <= merged.back().offset + merged.back().length) {
            ByteRange& last = merged.back();
            // The larger end wins because an extent may lie inside the previous one: {0, 100}
            // followed by {10, 20} stays {0, 100}.
            last.length = std::max(last.offset + last.length, r.offset + r.length) - last.offset;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

namespace {

// Memory from the aligned operator new must be released with the same alignment, so the deleter
// carries it along.
struct AlignedDelete {
    std::align_val_t align;
    void operator()(unsigned char* p) const { ::operator delete(p, align); }
};

}  // namespace

void read_exact(Device& dev, std::uint64_t offset, void* buf, std::size_t size) {
    // A reported sector size of 0 counts as 1, which keeps the divisions below defined.
    const std::uint64_t sector = std::max<std::uint32_t>(dev.sector_size(), 1);
    const std::uint64_t a0 = offset / sector * sector;
    // Start rounded down, end rounded up: with 512-byte sectors, 100 bytes at 1000 give a0 = 512
    // and a1 = 1536, and the copy at the end starts 488 bytes into the buffer.
    const std::uint64_t a1 = (offset + size + sector - 1) / sector * sector;
    // An uncached handle takes only buffers on the sector grid (Windows
    // refuses others with FILE_FLAG_NO_BUFFERING).
    const auto length = static_cast<std::size_t>(a1 - a0);
    const std::align_val_t align{static_cast<std::size_t>(sector)};
    std::unique_ptr<unsigned char, AlignedDelete> tmp(
        static_cast<unsigned char*>(::operator new(length, align)), AlignedDelete{align});
    std::size_t got = 0;
    // read_at may deliver less than asked, so the loop goes on behind what has arrived; 0 bytes
    // means the device has ended.
    while (got < length) {
        const std::size_t n = dev.read_at(a0 + got, tmp.get() + got, length - got);
        if (n == 0)
            throw std::runtime_error(dev.path() + " endet bei Byte " + std::to_string(a0 + got));
        got += n;
    }
    std::memcpy(buf, tmp.get() + (offset - a0), size);
}

namespace {

bool has_text(const std::vector<unsigned char>& b, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

UsedMapResult no_map(std::string why) {
    UsedMapResult r;
    r.reason = std::move(why);
    return r;
}

// The first 4 KiB hold every signature looked at here (ext's superblock
// starts at 1024).
constexpr std::size_t PROBE_BYTES = 4096;

// The map from the driver's bitmap, or nothing when there is none to use
// (no bitmap, a boot sector it cannot be laid out by): the readers decide then.
std::optional<UsedMapResult> reported_map(const std::vector<unsigned char>& head,
                                          std::uint64_t length, const BitmapSource& bitmap) {
    if (!bitmap) return std::nullopt;
    std::string why;
    const std::optional<ClusterLayout> layout = cluster_layout(head, length, why);
    if (!layout) return std::nullopt;
    const std::optional<VolumeBitmap> bm = bitmap();
    if (!bm) return std::nullopt;
    // Clusters a crashed NTFS still owes its log are not in its bitmap yet.
    if (bm->dirty && layout->fs == "NTFS")
        return no_map("NTFS als „dirty“ markiert (nicht sauber beendet)");
    UsedMapResult r = map_from_bitmap(*layout, *bm, length);
    if (r.map) r.map->reported = true;
    return r;
}

}  // namespace

UsedMapResult read_used_map(Device& dev, std::uint64_t offset, std::uint64_t length,
                            const BitmapSource& bitmap) {
    // Also guarantees that the probe stays inside the partition and that the fixed indexes into
    // `head` below are valid.
    if (length < PROBE_BYTES) return no_map("Partition zu klein für ein bekanntes Dateisystem");
    std::vector<unsigned char> head(PROBE_BYTES);
    try {
        read_exact(dev, offset, head.data(), head.size());
    } catch (const std::exception& e) {
        return no_map(std::string("Anfang der Partition nicht lesbar: ") + e.what());
    }
    const PartitionArea part{dev, offset, length};
    UsedMapResult result;
    try {
        // These two checks come before the reported bitmap, so a bitmap from the driver is never
        // used for such a volume.
        if (is_bitlocker_boot_sector(head.data(), head.size()))
            return no_map("BitLocker-verschlüsselt");
        if (has_text(head, 3, "ReFS")) return no_map("ReFS wird nicht ausgewertet");
        // A result without a map counts as an answer too: an NTFS the driver reports as dirty ends
        // here with its reason and is not passed on to read_ntfs_map.
        if (std::optional<UsedMapResult> reported = reported_map(head, length, bitmap)) {
            result = std::move(*reported);
        } else if (has_text(head, 3, "EXFAT   ")) {
            return no_map("exFAT wird nicht ausgewertet");
        } else if (has_text(head, 3, "NTFS    ")) {
            result = read_ntfs_map(part);
        } else if (head[1080] == 0x53 && head[1081] == 0xEF) {
            // Byte 56 of the superblock at 1024. Tested before the 55 AA ending, which boot
            // sectors of many kinds carry and which therefore decides last.
            result = read_ext_map(part);
        } else if (head[510] == 0x55 && head[511] == 0xAA) {
            result = read_fat_map(part, head);
        } else {
            return no_map("kein bekanntes Dateisystem");
        }
    } catch (const std::exception& e) {
        return no_map(std::string("Dateisystem nicht lesbar: ") + e.what());
    }
    if (result.map) {
        result.map->used = merged_extents(std::move(result.map->used), length);
        result.map->length = length;
    }
    return result;
}

}  // namespace velmora
