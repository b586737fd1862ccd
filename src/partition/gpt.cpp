// GPT header and entry array: parsing with validation, serializing with CRCs.
#include "partition/gpt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engines/aligned_buffer.h"
#include "os/os_error.h"
#include "partition/crc32.h"
#include "partition/little_endian.h"

namespace velmora {
namespace {

using namespace partition_bytes;

// Reads, checks and writes GPT headers and entry arrays. read_gpt fetches the header sector, has
// parse_gpt_header check it, and goes on to the entry array only if the header passed, since the
// array's place and size come from there. For writing, a GptTable holds raw sectors next to the
// parsed header; seal brings the CRCs and header sector up to date after a change, and must run
// before write_gpt, which sends the raw sectors as they are.
constexpr char kSignature[8] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T'};

// Field offsets in the header sector.
constexpr std::size_t kRevision = 8, kHeaderSize = 12, kHeaderCrc = 16, kMyLba = 24,
                      kAlternateLba = 32, kFirstUsable = 40, kLastUsable = 48, kDiskGuid = 56,
                      kEntriesLba = 72, kEntryCount = 80, kEntrySize = 84, kEntriesCrc = 88;
// Field offsets in an entry.
constexpr std::size_t kType = 0, kUnique = 16, kFirst = 32, kLast = 40, kAttributes = 48,
                      kName = 56, kNameBytes = GptEntry::kNameUnits * 2;

// The 16 bytes are kept in disk order, with no swapping, so storing them again gives back the same
// bytes.
Guid get_guid(const std::uint8_t* p) {
    Guid g;
    std::memcpy(g.bytes.data(), p, 16);
    return g;
}

// Both ends are inclusive, as GPT's first and last LBAs are.
bool inside(std::uint64_t lba, std::uint64_t first, std::uint64_t last) {
    return lba >= first && lba <= last;
}

// Header checks that need no CRC: sizes and where everything lies.
bool geometry_ok(const GptHeader& h, std::uint32_t sector_size, std::uint64_t device_sectors) {
    // 128 is the smallest slot that holds the fixed fields: the name starts at 56 and takes 72
    // bytes.
    if (h.entry_size < 128 || h.entry_size % 8 != 0 || h.entry_count == 0) return false;
    // This cap also bounds what read_gpt later allocates and reads for the array.
    if (h.entries_bytes() > GptHeader::kMaxEntryArrayBytes) return false;
    const std::uint64_t n = h.entries_sectors(sector_size);

    if (h.my_lba == 0 || h.my_lba >= device_sectors) return false;
    if (h.alternate_lba == 0 || h.alternate_lba >= device_sectors) return false;
    if (h.alternate_lba == h.my_lba) return false;
    if (h.first_usable_lba > h.last_usable_lba || h.last_usable_lba >= device_sectors) return false;
    // Compared by subtraction, after entries_lba is known to be inside the device, because
    // entries_lba + n could wrap around.
    if (h.entries_lba == 0 || h.entries_lba >= device_sectors || n > device_sectors - h.entries_lba)
        return false;

    const std::uint64_t e_first = h.entries_lba, e_last = h.entries_lba + n - 1;
    const auto in_usable = [&](std::uint64_t lba) {
        return inside(lba, h.first_usable_lba, h.last_usable_lba);
    };
    // Neither header copy may lie where partitions can be placed, nor, by the next check, inside
    // this header's own entry array.
    if (in_usable(h.my_lba) || in_usable(h.alternate_lba)) return false;
    if (inside(h.my_lba, e_first, e_last) || inside(h.alternate_lba, e_first, e_last)) return false;
    // Two inclusive ranges overlap when each starts no later than the other ends.
    if (e_last >= h.first_usable_lba && e_first <= h.last_usable_lba) return false;

    // The header and its array sit on one side of the usable area, the other
    // copy on the other side, with room there for its array too.
    if (h.my_lba < h.alternate_lba) {
        if (h.my_lba > h.first_usable_lba || e_first > h.first_usable_lba) return false;
        // The first test keeps the subtraction from wrapping. With n = 32, alternate 2047 and last
        // usable 2014 leave 2047 - 2014 - 1 = 32 sectors, just enough; last usable 2015 would be
        // refused.
        if (h.alternate_lba < h.last_usable_lba || h.alternate_lba - h.last_usable_lba - 1 < n)
            return false;
    } else {
        // The mirrored case, met when the header read is the backup: header and array lie behind
        // the usable area, and the gap after the alternate header must hold n sectors. Alternate 1
        // and first usable 34 leave 32.
        if (h.my_lba < h.last_usable_lba || e_first < h.last_usable_lba) return false;
        if (h.alternate_lba > h.first_usable_lba || h.first_usable_lba - h.alternate_lba - 1 < n)
            return false;
    }
    return true;
}

}  // namespace

std::string gpt_status_text(GptStatus status) {
    switch (status) {
        case GptStatus::ok:
            return "GPT in Ordnung";
        case GptStatus::no_header:
            return "kein GPT-Kopf gefunden";
        case GptStatus::bad_header:
            return "GPT-Kopf ungültig";
        case GptStatus::header_crc:
            return "Prüfsumme des GPT-Kopfs stimmt nicht";
        case GptStatus::bad_entries:
            return "GPT-Partitionseinträge ungültig";
        case GptStatus::entries_crc:
            return "Prüfsumme der GPT-Partitionseinträge stimmt nicht";
    }
    // Reached only by a value outside the cases above.
    return "GPT unbekannt";
}

ParsedGptHeader parse_gpt_header(std::span<const std::uint8_t> sector, std::uint64_t lba,
                                 std::uint64_t device_sectors) {
    ParsedGptHeader out;
    // Without the signature nothing is parsed, and the result keeps its initial status.
    if (sector.size() < 512 || std::memcmp(sector.data(), kSignature, 8) != 0) return out;
    const std::uint8_t* p = sector.data();
    GptHeader& h = out.header;
    h.revision = get_le32(p + kRevision);
    h.header_size = get_le32(p + kHeaderSize);
    h.header_crc = get_le32(p + kHeaderCrc);
    h.my_lba = get_le64(p + kMyLba);
    h.alternate_lba = get_le64(p + kAlternateLba);
    h.first_usable_lba = get_le64(p + kFirstUsable);
    h.last_usable_lba = get_le64(p + kLastUsable);
    h.disk_guid = get_guid(p + kDiskGuid);
    h.entries_lba = get_le64(p + kEntriesLba);
    h.entry_count = get_le32(p + kEntryCount);
    h.entry_size = get_le32(p + kEntrySize);
    h.entries_crc = get_le32(p + kEntriesCrc);

    // Set ahead of the checks, so the plain returns below report bad_header; a CRC mismatch sets
    // its own status. The parsed fields are filled in either way, so callers must look at the
    // status first.
    out.status = GptStatus::bad_header;
    // Must come before the copy below, which reads header_size bytes from the sector.
    if (h.header_size < GptHeader::kMinSize || h.header_size > sector.size()) return out;

    // The header CRC is defined with its own field as zero, so it is computed over a copy and the
    // caller's sector stays untouched.
    std::vector<std::uint8_t> copy(p, p + h.header_size);
    put_le32(copy.data() + kHeaderCrc, 0);
    if (crc32(copy.data(), copy.size()) != h.header_crc) {
        out.status = GptStatus::header_crc;
        return out;
    }
    // The upper 16 bits are the major revision: 0x00010000 gives 1, and any minor revision passes.
    // A header must also name the LBA it was read from, or it is a stray copy from elsewhere.
    if ((h.revision >> 16) != 1 || h.my_lba != lba) return out;
    if (!geometry_ok(h, static_cast<std::uint32_t>(sector.size()), device_sectors)) return out;
    out.status = GptStatus::ok;
    return out;
}

GptStatus check_gpt_entries(std::span<const std::uint8_t> array, const GptHeader& header) {
    if (array.size() < header.entries_bytes()) return GptStatus::bad_entries;
    // The array usually comes as whole sectors; the CRC covers just entry_count * entry_size
    // bytes, not the padding after them.
    if (crc32(array.data(), static_cast<std::size_t>(header.entries_bytes())) != header.entries_crc)
        return GptStatus::entries_crc;

    std::vector<GptEntry> used;
    for (auto& e : parse_gpt_entries(array, header))
        if (e.used()) used.push_back(std::move(e));
    for (const auto& e : used)
        if (e.first_lba > e.last_lba || e.first_lba < header.first_usable_lba ||
            e.last_lba > header.last_usable_lba)
            return GptStatus::bad_entries;
    // Once sorted by start, comparing neighbours is enough to find any overlap. last_lba is
    // inclusive, so 34 to 100 followed by 100 to 200 is refused, while a start at 101 passes.
    std::sort(used.begin(), used.end(),
              [](const GptEntry& a, const GptEntry& b) { return a.first_lba < b.first_lba; });
    for (std::size_t i = 1; i < used.size(); ++i)
        if (used[i].first_lba <= used[i - 1].last_lba) return GptStatus::bad_entries;
    return GptStatus::ok;
}

// Unused slots are returned too, so an index in the result is the slot number on disk; new_gpt_ids
// relies on this when it patches GUIDs in place. An array shorter than the header claims yields
// fewer entries instead of a read past its end. entry_size must not be zero, which geometry_ok
// ensures for a header that passed.
std::vector<GptEntry> parse_gpt_entries(std::span<const std::uint8_t> array,
                                        const GptHeader& header) {
    std::vector<GptEntry> out;
    const std::size_t count =
        std::min<std::size_t>(header.entry_count, array.size() / header.entry_size);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = array.data() + i * header.entry_size;
        GptEntry e;
        e.type = get_guid(p + kType);
        e.unique = get_guid(p + kUnique);
        e.first_lba = get_le64(p + kFirst);
        e.last_lba = get_le64(p + kLast);
        e.attributes = get_le64(p + kAttributes);
        for (std::size_t u = 0; u < GptEntry::kNameUnits; ++u) {
            const auto c = static_cast<char16_t>(get_le16(p + kName + 2 * u));
            // A name that fills the whole field has no terminator, so the loop bound ends it
            // instead.
            if (c == 0) break;
            e.name += c;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Writes the fields into an existing sector and leaves the bytes after the entries CRC field as
// they were. Those within header_size still count in the header CRC.
void store_gpt_header(const GptHeader& h, std::span<std::uint8_t> sector) {
    if (h.header_size < GptHeader::kMinSize || sector.size() < h.header_size)
        throw std::invalid_argument("GPT header does not fit its sector");
    std::uint8_t* p = sector.data();
    std::memcpy(p, kSignature, 8);
    put_le32(p + kRevision, h.revision);
    put_le32(p + kHeaderSize, h.header_size);
    put_le32(p + kHeaderCrc, 0);
    put_le32(p + 20, 0);  // reserved
    put_le64(p + kMyLba, h.my_lba);
    put_le64(p + kAlternateLba, h.alternate_lba);
    put_le64(p + kFirstUsable, h.first_usable_lba);
    put_le64(p + kLastUsable, h.last_usable_lba);
    std::memcpy(p + kDiskGuid, h.disk_guid.bytes.data(), 16);
    put_le64(p + kEntriesLba, h.entries_lba);
    put_le32(p + kEntryCount, h.entry_count);
    put_le32(p + kEntrySize, h.entry_size);
    put_le32(p + kEntriesCrc, h.entries_crc);
    // Comes last because the CRC covers the fields written above, with its own field still zero.
    put_le32(p + kHeaderCrc, crc32(p, h.header_size));
}

std::vector<std::uint8_t> serialize_gpt_header(const GptHeader& header, std::uint32_t sector_size) {
    std::vector<std::uint8_t> sector(sector_size, 0);
    store_gpt_header(header, sector);
    return sector;
}

// Fills one slot; bytes past the first 128 of a larger slot are left alone.
void store_gpt_entry(const GptEntry& e, std::span<std::uint8_t> slot) {
    if (slot.size() < 128) throw std::invalid_argument("GPT entry slot too small");
    if (e.name.size() > GptEntry::kNameUnits)
        throw std::invalid_argument("GPT partition name longer than 36 characters");
    std::uint8_t* p = slot.data();
    std::memcpy(p + kType, e.type.bytes.data(), 16);
    std::memcpy(p + kUnique, e.unique.bytes.data(), 16);
    put_le64(p + kFirst, e.first_lba);
    put_le64(p + kLast, e.last_lba);
    put_le64(p + kAttributes, e.attributes);
    // Cleared first, so a shorter name leaves no tail of an older one behind.
    std::memset(p + kName, 0, kNameBytes);
    for (std::size_t u = 0; u < e.name.size(); ++u)
        put_le16(p + kName + 2 * u, static_cast<std::uint16_t>(e.name[u]));
}

std::vector<std::uint8_t> serialize_gpt_entries(const std::vector<GptEntry>& entries,
                                                std::uint32_t entry_count,
                                                std::uint32_t entry_size) {
    if (entries.size() > entry_count || entry_size < 128 || entry_size % 8 != 0)
        throw std::invalid_argument("GPT entries do not fit the array");
    // Slots beyond the given entries stay zero. The count is widened before multiplying, so the
    // product is not cut to 32 bits where size_t is wider.
    std::vector<std::uint8_t> array(std::size_t{entry_count} * entry_size, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        store_gpt_entry(entries[i], {array.data() + i * entry_size, entry_size});
    return array;
}

void GptTable::seal() {
    // A header that claims more entry bytes than the table holds would make
    // the CRC read past the array.
    if (header.entries_bytes() > entry_sectors.size())
        throw std::invalid_argument("GPT entry array shorter than its header says");
    // The entries CRC has to be set before the header is stored, since the header's own CRC covers
    // that field.
    header.entries_crc =
        crc32(entry_sectors.data(), static_cast<std::size_t>(header.entries_bytes()));
    store_gpt_header(header, header_sector);
}

std::vector<std::uint8_t> read_sectors(Device& device, std::uint64_t lba, std::uint64_t count) {
    const std::uint32_t ss = device.sector_size();
    const auto len = static_cast<std::size_t>(count * ss);
    // Through an aligned buffer: an uncached handle refuses any other.
    AlignedBuffer buf(len);
    std::size_t done = 0;
    while (done < len) {
        // A read may return fewer bytes than asked, so the loop continues from where it stopped;
        // zero bytes means the device ended early and throws.
        const std::size_t n = device.read_at(lba * ss + done, buf.data() + done, len - done);
        if (n == 0)
            throw OsError(
                EIO,
                device.path() + ": Ende des Geräts vor Sektor " + std::to_string(lba + count - 1),
                false);
        done += n;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data());
    return std::vector<std::uint8_t>(p, p + len);
}

// Takes a byte offset, unlike read_sectors, which takes an LBA: callers multiply by the sector
// size themselves.
void write_sectors(Device& device, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    AlignedBuffer buf(bytes.size());
    std::memcpy(buf.data(), bytes.data(), bytes.size());
    device.write_all_at(offset, buf.data(), bytes.size());
}

GptRead read_gpt(Device& device, std::uint64_t lba) {
    GptRead out;
    const std::uint32_t ss = device.sector_size();
    const std::uint64_t device_sectors = device.size() / ss;
    // LBA 0 belongs to the MBR, and an LBA past the end is not read; both return the initial
    // status without touching the device.
    if (lba == 0 || lba >= device_sectors) return out;

    out.table.header_sector = read_sectors(device, lba, 1);
    const auto parsed = parse_gpt_header(out.table.header_sector, lba, device_sectors);
    out.status = parsed.status;
    out.table.header = parsed.header;
    // The header sector and parsed fields are returned even on failure, but entry_sectors is left
    // unfilled.
    if (out.status != GptStatus::ok) return out;

    const GptHeader& h = out.table.header;
    out.table.entry_sectors = read_sectors(device, h.entries_lba, h.entries_sectors(ss));
    out.status = check_gpt_entries(out.table.entry_sectors, h);
    return out;
}

// Sends the array before the header that describes it. It does not flush; callers such as
// new_gpt_ids flush between the backup and the primary to keep their order on disk.
void write_gpt(Device& device, const GptTable& table) {
    const std::uint32_t ss = device.sector_size();
    write_sectors(device, table.header.entries_lba * ss, table.entry_sectors);
    write_sectors(device, table.header.my_lba * ss, table.header_sector);
}

}  // namespace velmora
