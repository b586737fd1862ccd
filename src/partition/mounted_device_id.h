// The value Windows' mount manager keeps for a basic-disk volume under
// HKLM\SYSTEM\MountedDevices ("\DosDevices\C:" and the like): how a copy's
// registry is pointed at its system volume once the copy has new IDs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "partition/guid.h"
#include "partition/start_layout.h"

namespace velmora {

// GPT: the 8 ASCII bytes "DMIO:ID:" followed by the partition's GUID in its
// on-disk byte order, 24 bytes.
std::vector<std::uint8_t> gpt_mounted_device_value(const Guid& partition);
// MBR: the disk signature (4 bytes) and the partition's byte offset
// (8 bytes), both little-endian, 12 bytes.
std::vector<std::uint8_t> mbr_mounted_device_value(std::uint32_t signature, std::uint64_t offset);
// The value for partition `p` of `layout`; empty when the layout has no
// partition table.
std::vector<std::uint8_t> mounted_device_value(const StartLayout& layout, const StartPartition& p);

// Upper-case hexadecimal digits, two per byte, nothing between them: the form
// "reg add … /t REG_BINARY /d" takes.
std::string hex_bytes(const std::vector<std::uint8_t>& bytes);

}  // namespace velmora
