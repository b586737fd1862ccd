// Test disks: the sector sizes and entry-array shapes the GPT tests run over,
// and a Windows-like partition layout (EFI, reserved, data, recovery) for each.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/memory_device.h"
#include "partition/gpt_builder.h"

namespace velmora::test {

struct GptShape {
    const char* name;
    std::uint32_t sector;
    std::uint32_t entry_count;
    std::uint32_t entry_size;
    bool sgdisk;  // sgdisk reads it (512-byte sectors, 128-byte entries)
};

inline std::ostream& operator<<(std::ostream& os, const GptShape& s) {
    return os << s.name;
}

inline const std::vector<GptShape>& gpt_shapes() {
    static const std::vector<GptShape> shapes = {
        {"s512_e128", 512, 128, 128, true},
        {"s512_e4", 512, 4, 128, true},         // the array fills one sector
        {"s512_e56x256", 512, 56, 256, false},  // larger entries
        {"s512_e9x136", 512, 9, 136, false},    // odd multiple of 8, partial last sector
        {"s4096_e128", 4096, 128, 128, false},
        {"s4096_e1000", 4096, 1000, 128, false},  // partial last sector
    };
    return shapes;
}

// The shapes sgdisk can check.
inline std::vector<GptShape> sgdisk_shapes() {
    std::vector<GptShape> out;
    for (const auto& s : gpt_shapes())
        if (s.sgdisk) out.push_back(s);
    return out;
}

inline constexpr std::uint64_t kMiB = 1u << 20;

// Four partitions on a disk of `bytes`: EFI system, reserved and basic data
// at MiB boundaries, recovery up to the last usable LBA.
inline GptDiskLayout windows_layout(const GptShape& s, std::uint64_t bytes) {
    const std::uint64_t a = kMiB / s.sector;
    const auto area = gpt_usable_area(bytes, s.sector, s.entry_count, s.entry_size);
    auto g = [](const char* text) { return Guid::from_string(text); };
    GptDiskLayout layout;
    layout.disk_guid = g("6F1E8A31-0C2D-4E5B-9A47-1D2C3B4A5F60");
    layout.entry_count = s.entry_count;
    layout.entry_size = s.entry_size;
    layout.partitions = {
        {gpt_type::efi_system, g("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9"), a, 2 * a - 1,
         u"EFI system partition", 0},
        {gpt_type::microsoft_reserved, g("1B2C3D4E-5F60-4182-93A4-B5C6D7E8F90A"), 2 * a, 3 * a - 1,
         u"Microsoft reserved partition", 0},
        {gpt_type::microsoft_basic_data, g("2C3D4E5F-6071-4293-A4B5-C6D7E8F90A1B"), 3 * a,
         6 * a - 1, u"Basic data partition", 0},
        {gpt_type::windows_recovery, g("3D4E5F60-7182-43A4-B5C6-D7E8F90A1B2C"), 6 * a,
         area.last_lba, u"Wiederherstellung", 0x8000000000000001ull},
    };
    return layout;
}

// A GPT disk of `bytes` (8 MiB unless told) with windows_layout(), its
// partitions filled with a recognisable pattern.
inline MemoryDevice make_gpt_disk(const GptShape& s, std::uint64_t bytes = 8 * kMiB) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes), 0);
    const auto layout = windows_layout(s, bytes);
    for (const auto& p : layout.partitions)
        for (std::uint64_t i = p.first_lba * s.sector; i < (p.last_lba + 1) * s.sector; i += 61)
            data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / 61 * 7 + 1);
    MemoryDevice dev(std::move(data), s.sector);
    write_gpt_disk(dev, layout);
    return dev;
}

}  // namespace velmora::test
