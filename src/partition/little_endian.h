// Little-endian field access in on-disk structures (MBR, GPT), independent of
// the host's byte order and of alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::partition_bytes {

// Moves integers to and from byte buffers one byte at a time, with fixed-width wrappers over one
// reading and one writing loop. Callers must provide width bytes at p, at most 8 of them.
inline std::uint64_t get_le(const std::uint8_t* p, std::size_t width) {
    std::uint64_t v = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234.
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | p[i];
    return v;
}
inline std::uint16_t get_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(get_le(p, 2));
}
inline std::uint32_t get_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(get_le(p, 4));
}
inline std::uint64_t get_le64(const std::uint8_t* p) {
    return get_le(p, 8);
}

// Bits of v above width bytes are dropped.
inline void put_le(std::uint8_t* p, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v & 0xFF);
}
inline void put_le16(std::uint8_t* p, std::uint16_t v) {
    put_le(p, v, 2);
}
inline void put_le32(std::uint8_t* p, std::uint32_t v) {
    put_le(p, v, 4);
}
inline void put_le64(std::uint8_t* p, std::uint64_t v) {
    put_le(p, v, 8);
}

}  // namespace velmora::partition_bytes
