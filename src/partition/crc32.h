// CRC-32 as GPT headers and entry arrays carry it: the reflected IEEE 802.3
// polynomial 0xEDB88320, initial value and final XOR 0xFFFFFFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// The CRC-32 of `size` bytes at `data`. crc32("123456789") == 0xCBF43926.
std::uint32_t crc32(const void* data, std::size_t size);

}  // namespace velmora
