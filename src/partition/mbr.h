// The master boot record in sector 0: the 32-bit disk signature, the
// protective MBR in front of a GPT, and which partition style a disk has.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "os/device.h"

namespace velmora {

enum class PartitionStyle { none, mbr, gpt };

inline constexpr std::size_t kMbrSignatureOffset = 0x1B8;

// The disk signature stored at 0x1B8 of sector 0. Throws OsError.
std::uint32_t read_mbr_signature(Device& device);
// Replaces only those four bytes of sector 0 (read, patch, write the sector).
// Throws OsError.
void write_mbr_signature(Device& device, std::uint32_t signature);

// gpt: sector 0 ends in 55 AA and one of its four partitions has type 0xEE
// (a protective or hybrid MBR); mbr: it ends in 55 AA otherwise; none: no
// boot signature at all (blank or unknown disk). Throws OsError.
PartitionStyle detect_partition_style(Device& device);

// One sector holding a protective MBR for a disk of `device_sectors` sectors:
// a single 0xEE partition from LBA 1 over the rest of the disk, its length
// capped at 0xFFFFFFFF sectors.
std::vector<std::uint8_t> protective_mbr(std::uint64_t device_sectors, std::uint32_t sector_size);

// When `sector0` is a pure protective MBR (one 0xEE partition from LBA 1,
// the other three empty) that does not yet cover `device_sectors`, grows its
// length to the whole disk (capped) and returns true; otherwise changes
// nothing (hybrid MBRs are left alone) and returns false.
bool grow_protective_mbr(std::span<std::uint8_t> sector0, std::uint64_t device_sectors);

}  // namespace velmora
