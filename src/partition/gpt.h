// GPT structures: the header and the partition entries, parsed with full
// validation and serialized with their CRC-32s recomputed, and whole tables
// (header sector plus entry array) read from and written to a Device.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "os/device.h"
#include "partition/guid.h"

namespace velmora {

// Why a GPT header or its entry array cannot be used. Anything but `ok`
// means the table must be left as it is.
enum class GptStatus {
    ok,
    no_header,    // no "EFI PART" signature at that LBA
    bad_header,   // sizes or LBAs impossible (for this device)
    header_crc,   // the header's CRC-32 does not match
    bad_entries,  // an entry lies outside the usable area or overlaps another
    entries_crc,  // the entry array's CRC-32 does not match
};

// Short German text for a log line ("⚠ GPT nicht angepasst: {text}").
std::string gpt_status_text(GptStatus status);

struct GptHeader {
    static constexpr std::uint32_t kRevision1 = 0x00010000;
    static constexpr std::uint32_t kMinSize = 92;
    // Larger arrays are refused as damage: they would only come from a
    // corrupt header and would make us allocate whatever it claims.
    static constexpr std::uint64_t kMaxEntryArrayBytes = 4u << 20;

    std::uint32_t revision = kRevision1;
    std::uint32_t header_size = kMinSize;
    std::uint32_t header_crc = 0;  // as read; serializing computes it afresh
    std::uint64_t my_lba = 0;
    std::uint64_t alternate_lba = 0;
    std::uint64_t first_usable_lba = 0;
    std::uint64_t last_usable_lba = 0;
    Guid disk_guid;
    std::uint64_t entries_lba = 0;
    std::uint32_t entry_count = 0;
    std::uint32_t entry_size = 128;
    std::uint32_t entries_crc = 0;  // as read, or as the entry array's CRC to store

    std::uint64_t entries_bytes() const { return std::uint64_t{entry_count} * entry_size; }
    std::uint64_t entries_sectors(std::uint32_t sector_size) const {
        return (entries_bytes() + sector_size - 1) / sector_size;
    }
};

struct GptEntry {
    static constexpr std::size_t kNameUnits = 36;  // UTF-16 code units in a 128-byte entry

    Guid type;  // all zero: the slot is unused
    Guid unique;
    std::uint64_t first_lba = 0;
    std::uint64_t last_lba = 0;  // inclusive
    std::uint64_t attributes = 0;
    std::u16string name;  // without the trailing NULs

    bool used() const { return !type.is_zero(); }
};

struct ParsedGptHeader {
    GptStatus status = GptStatus::no_header;
    GptHeader header;  // filled as far as it could be read
};

// Parses and checks the header in `sector` (one whole sector) read from `lba`
// of a device with `device_sectors` sectors: signature, revision 1.x, header
// size, header CRC, my-LBA, entry size (128 or a larger multiple of 8) and
// count, and that the header, the entry array and the usable area lie inside
// the device without overlapping, with room for the other copy's array.
ParsedGptHeader parse_gpt_header(std::span<const std::uint8_t> sector, std::uint64_t lba,
                                 std::uint64_t device_sectors);

// Checks the entry array (at least entries_bytes() long) against the header:
// its CRC, then that every used entry lies inside the usable area and no two
// overlap. Returns ok, entries_crc or bad_entries.
GptStatus check_gpt_entries(std::span<const std::uint8_t> array, const GptHeader& header);

// The entries of an array (every slot, used or not).
std::vector<GptEntry> parse_gpt_entries(std::span<const std::uint8_t> array,
                                        const GptHeader& header);

// Writes the header's fields into `sector` (header_size bytes are covered by
// the CRC; bytes after the known fields are kept) and stores the CRC of the
// result. `sector` must be at least header_size bytes.
void store_gpt_header(const GptHeader& header, std::span<std::uint8_t> sector);
// One sector holding the header, zero-filled after it, CRC computed.
std::vector<std::uint8_t> serialize_gpt_header(const GptHeader& header, std::uint32_t sector_size);

// Writes one entry into its slot (entry_size bytes; bytes after the name are
// kept). Throws std::invalid_argument when the name does not fit.
void store_gpt_entry(const GptEntry& entry, std::span<std::uint8_t> slot);
// `entry_count` slots of `entry_size` bytes, `entries` first, the rest unused.
std::vector<std::uint8_t> serialize_gpt_entries(const std::vector<GptEntry>& entries,
                                                std::uint32_t entry_count,
                                                std::uint32_t entry_size);

// A header with its whole sector and the sectors of its entry array, as on
// the device (bytes after the array's last entry included).
struct GptTable {
    GptHeader header;
    std::vector<std::uint8_t> header_sector;
    std::vector<std::uint8_t> entry_sectors;

    std::span<const std::uint8_t> entries() const {
        return {entry_sectors.data(), static_cast<std::size_t>(header.entries_bytes())};
    }
    std::span<std::uint8_t> entries() {
        return {entry_sectors.data(), static_cast<std::size_t>(header.entries_bytes())};
    }
    // Stores entries_crc over the array, then the header (its CRC) into
    // header_sector. Throws std::invalid_argument when the array is shorter
    // than the header says.
    void seal();
};

struct GptRead {
    GptStatus status = GptStatus::no_header;
    GptTable table;  // complete only when status is ok
};

// Reads and fully checks the GPT header at `lba` and its entry array. Throws
// OsError when the device fails a read.
GptRead read_gpt(Device& device, std::uint64_t lba);

// Writes the table's entry array at header.entries_lba, then its header
// sector at header.my_lba (as they are: call seal() first). Throws OsError.
void write_gpt(Device& device, const GptTable& table);

// Whole sectors from the device (throws OsError on failure or a short read).
std::vector<std::uint8_t> read_sectors(Device& device, std::uint64_t lba, std::uint64_t count);
// Writes whole sectors at byte `offset` through a sector-aligned buffer, as an
// uncached handle requires. Throws OsError.
void write_sectors(Device& device, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);

}  // namespace velmora
