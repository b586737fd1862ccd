// MountedDevices values of basic-disk volumes.
#include "partition/mounted_device_id.h"

#include "partition/little_endian.h"

namespace velmora {

// Builds the binary registry value that identifies a volume, choosing by partition style between
// the partition's GUID and the disk signature with byte offset. hex_bytes turns such a value into
// text.
std::vector<std::uint8_t> gpt_mounted_device_value(const Guid& partition) {
    static constexpr char kPrefix[] = "DMIO:ID:";
    std::vector<std::uint8_t> v(8 + partition.bytes.size());
    // Stops after 8 characters, so the literal's terminating NUL stays out and the GUID starts at
    // byte 8.
    for (std::size_t i = 0; i < 8; ++i) v[i] = static_cast<std::uint8_t>(kPrefix[i]);
    for (std::size_t i = 0; i < partition.bytes.size(); ++i) v[8 + i] = partition.bytes[i];
    return v;
}

std::vector<std::uint8_t> mbr_mounted_device_value(std::uint32_t signature, std::uint64_t offset) {
    std::vector<std::uint8_t> v(12);
    partition_bytes::put_le32(v.data(), signature);
    // Byte 4 is not 8-byte aligned, which the bytewise store does not mind.
    partition_bytes::put_le64(v.data() + 4, offset);
    return v;
}

std::vector<std::uint8_t> mounted_device_value(const StartLayout& layout, const StartPartition& p) {
    switch (layout.style) {
        case PartitionStyle::gpt:
            return gpt_mounted_device_value(p.unique);
        case PartitionStyle::mbr:
            return mbr_mounted_device_value(layout.mbr_signature, p.offset);
        case PartitionStyle::none:
            break;
    }
    return {};
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // High nibble first, so 0x4D becomes "4D".
        s += kDigits[b >> 4];
        s += kDigits[b & 0x0F];
    }
    return s;
}

}  // namespace velmora
