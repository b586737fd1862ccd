// The start partition and partition IDs read from a copied table, and the
// MountedDevices values built from them, checked against the bytes Windows
// keeps.
#include "partition/start_layout.h"

#include <gtest/gtest.h>

#include "partition/gpt_disks.h"
#include "partition/little_endian.h"
#include "partition/mounted_device_id.h"

namespace velmora {
namespace {

using test::kMiB;
using test::MemoryDevice;

// An MBR disk of 8 MiB with `slots` (type, active, first sector, sectors).
struct Slot {
    std::uint8_t type;
    bool active;
    std::uint32_t first, count;
};
MemoryDevice mbr_disk(std::uint32_t signature, const std::vector<Slot>& slots) {
    std::vector<std::uint8_t> bytes(8 * kMiB, 0);
    partition_bytes::put_le32(bytes.data() + 0x1B8, signature);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        std::uint8_t* e = bytes.data() + 0x1BE + 16 * i;
        e[0] = slots[i].active ? 0x80 : 0x00;
        e[4] = slots[i].type;
        partition_bytes::put_le32(e + 8, slots[i].first);
        partition_bytes::put_le32(e + 12, slots[i].count);
    }
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    return MemoryDevice(std::move(bytes));
}

TEST(StartLayout, GptNamesItsEfiPartitionAndEveryPartitionGuid) {
    for (const test::GptShape& shape : test::gpt_shapes()) {
        SCOPED_TRACE(shape.name);
        MemoryDevice disk = test::make_gpt_disk(shape);
        const GptDiskLayout built = test::windows_layout(shape, disk.size());
        const StartLayout l = read_start_layout(disk);
        ASSERT_EQ(l.style, PartitionStyle::gpt);
        EXPECT_EQ(l.disk_guid, built.disk_guid);
        ASSERT_EQ(l.partitions.size(), 4u);
        const StartPartition* esp = l.start_partition();
        ASSERT_TRUE(esp);
        EXPECT_EQ(esp->offset, kMiB);  // entries start at LBA 1 MiB in every shape
        EXPECT_EQ(esp->unique, built.partitions[0].unique);
        // Only the basic data partition is of a Windows volume's type.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(l.partitions[i].unique, built.partitions[i].unique);
            EXPECT_EQ(l.partitions[i].windows_type, i == 2) << i;
            EXPECT_EQ(l.partitions[i].offset, built.partitions[i].first_lba * shape.sector);
        }
        EXPECT_EQ(l.at(3 * kMiB), &l.partitions[2]);
        EXPECT_EQ(l.at(3 * kMiB + 512), nullptr);
    }
}

TEST(StartLayout, MbrStartsFromItsActivePrimaryPartitionOnly) {
    // System Reserved (active NTFS), Windows (NTFS), an empty slot, a FAT32 one.
    MemoryDevice disk = mbr_disk(0xB2F6B2F6, {{0x07, true, 2048, 2048},
                                              {0x07, false, 4096, 8192},
                                              {0x00, false, 0, 0},
                                              {0x0C, false, 12288, 2048}});
    const StartLayout l = read_start_layout(disk);
    ASSERT_EQ(l.style, PartitionStyle::mbr);
    EXPECT_EQ(l.mbr_signature, 0xB2F6B2F6u);
    ASSERT_EQ(l.partitions.size(), 3u);
    ASSERT_TRUE(l.start_partition());
    EXPECT_EQ(l.start_partition()->offset, 2048u * 512);
    EXPECT_TRUE(l.partitions[1].windows_type);
    EXPECT_FALSE(l.partitions[2].windows_type);
    // No active partition: nothing the firmware starts from.
    MemoryDevice data = mbr_disk(1, {{0x07, false, 2048, 2048}});
    EXPECT_EQ(read_start_layout(data).start_partition(), nullptr);
    // A blank disk has no layout at all.
    MemoryDevice blank(std::vector<std::uint8_t>(kMiB, 0));
    EXPECT_EQ(read_start_layout(blank).style, PartitionStyle::none);
}

TEST(MountedDeviceValue, BytesAsTheMountManagerStoresThem) {
    // MBR: signature and offset little-endian; the offset of a partition at
    // sector 63 is 0x7E00.
    EXPECT_EQ(hex_bytes(mbr_mounted_device_value(0xB2F6B2F6, 63 * 512)),
              "F6B2F6B2007E000000000000");
    EXPECT_EQ(hex_bytes(mbr_mounted_device_value(0x12345678, 0x0000012345678000ull)),
              "78563412"
              "0080674523010000");
    // GPT: "DMIO:ID:" and the GUID in its on-disk (mixed-endian) order.
    const Guid g = Guid::from_string("0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9");
    const std::vector<std::uint8_t> v = gpt_mounted_device_value(g);
    ASSERT_EQ(v.size(), 24u);
    EXPECT_EQ(hex_bytes(v),
              "444D494F3A49443A"
              "3D2C1B0A5F4E7140"
              "8293A4B5C6D7E8F9");
    // From a layout: the style decides the form.
    StartLayout gpt;
    gpt.style = PartitionStyle::gpt;
    StartPartition p;
    p.unique = g;
    p.offset = kMiB;
    EXPECT_EQ(mounted_device_value(gpt, p), v);
    StartLayout mbr;
    mbr.style = PartitionStyle::mbr;
    mbr.mbr_signature = 0xB2F6B2F6;
    EXPECT_EQ(hex_bytes(mounted_device_value(mbr, p)), "F6B2F6B20000100000000000");
    EXPECT_TRUE(mounted_device_value(StartLayout{}, p).empty());
}

}  // namespace
}  // namespace velmora
