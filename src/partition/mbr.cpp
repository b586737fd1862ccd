// Sector 0: disk signature, protective MBR, partition style.
#include "partition/mbr.h"

#include <algorithm>

#include "partition/gpt.h"
#include "partition/little_endian.h"

namespace velmora {
namespace {

using namespace partition_bytes;

// Reads and edits sector 0 in memory and goes to the device in whole sectors through read_sectors
// and write_sectors. The signature functions and the style detection work on a Device, while
// protective_mbr and grow_protective_mbr only handle a buffer and leave the writing to their
// caller.
constexpr std::size_t kPartitionTable = 0x1BE, kPartitionEntry = 16, kBootSignature = 0x1FE;
constexpr std::uint8_t kProtectiveType = 0xEE;
// Offsets inside one partition-table entry.
constexpr std::size_t kStatus = 0, kChsFirst = 1, kType = 4, kChsLast = 5, kLbaFirst = 8,
                      kLbaCount = 12;

std::uint8_t* entry(std::span<std::uint8_t> s, int i) {
    return s.data() + kPartitionTable + static_cast<std::size_t>(i) * kPartitionEntry;
}

bool has_boot_signature(std::span<const std::uint8_t> s) {
    return s[kBootSignature] == 0x55 && s[kBootSignature + 1] == 0xAA;
}

// LBA 0 is not counted, as the partition starts at LBA 1: 1000 sectors give 999. device_sectors
// must not be 0, or the subtraction wraps and yields the cap.
std::uint32_t protective_length(std::uint64_t device_sectors) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(device_sectors - 1, 0xFFFFFFFFu));
}

}  // namespace

std::uint32_t read_mbr_signature(Device& device) {
    const auto s = read_sectors(device, 0, 1);
    return get_le32(s.data() + kMbrSignatureOffset);
}

void write_mbr_signature(Device& device, std::uint32_t signature) {
    auto s = read_sectors(device, 0, 1);
    put_le32(s.data() + kMbrSignatureOffset, signature);
    write_sectors(device, 0, s);
}

PartitionStyle detect_partition_style(Device& device) {
    // Not const only because entry() takes a mutable span.
    auto s = read_sectors(device, 0, 1);
    if (!has_boot_signature(s)) return PartitionStyle::none;
    for (int i = 0; i < 4; ++i)
        if (entry(s, i)[kType] == kProtectiveType) return PartitionStyle::gpt;
    return PartitionStyle::mbr;
}

std::vector<std::uint8_t> protective_mbr(std::uint64_t device_sectors, std::uint32_t sector_size) {
    std::vector<std::uint8_t> s(sector_size, 0);
    std::uint8_t* e = entry(s, 0);
    e[kStatus] = 0x00;
    e[kChsFirst] = 0x00;  // head 0, sector 2, cylinder 0: LBA 1
    e[kChsFirst + 1] = 0x02;
    e[kChsFirst + 2] = 0x00;
    e[kType] = kProtectiveType;
    e[kChsLast] = e[kChsLast + 1] = e[kChsLast + 2] = 0xFF;  // beyond what CHS can address
    put_le32(e + kLbaFirst, 1);
    put_le32(e + kLbaCount, protective_length(device_sectors));
    // The offset stays 0x1FE for larger sectors too, so the mark is not at the end of a 4096-byte
    // sector.
    s[kBootSignature] = 0x55;
    s[kBootSignature + 1] = 0xAA;
    return s;
}

bool grow_protective_mbr(std::span<std::uint8_t> sector0, std::uint64_t device_sectors) {
    // The size test comes first because the signature and entry reads below reach up to byte 511.
    if (sector0.size() < 512 || !has_boot_signature(sector0)) return false;
    std::uint8_t* e = entry(sector0, 0);
    if (e[kType] != kProtectiveType || get_le32(e + kLbaFirst) != 1) return false;
    for (int i = 1; i < 4; ++i)
        if (entry(sector0, i)[kType] != 0) return false;
    const std::uint32_t want = protective_length(device_sectors);
    // A length that already suffices is kept, so the entry never shrinks and a second call returns
    // false.
    if (get_le32(e + kLbaCount) >= want) return false;
    put_le32(e + kLbaCount, want);
    return true;
}

}  // namespace velmora
