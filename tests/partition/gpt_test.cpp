// GPT headers and entry arrays: what the builder writes reads back in both
// copies, round-trips byte for byte, passes sgdisk, and damage is named.
#include "partition/gpt.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "partition/gpt_builder.h"
#include "partition/gpt_disks.h"
#include "partition/little_endian.h"
#include "partition/mbr.h"
#include "partition/sgdisk.h"

namespace velmora {
namespace {

using test::GptShape;
using test::kMiB;

// Whole sectors on the device minus one, so 8 MiB gives 16383 with 512-byte sectors and 2047 with
// 4096-byte ones. The backup header is read from this LBA. The device must hold at least one
// sector, or the unsigned subtraction wraps.
std::uint64_t last_lba(test::MemoryDevice& dev) {
    return dev.size() / dev.sector_size() - 1;
}

class GptShapes : public ::testing::TestWithParam<GptShape> {};

TEST_P(GptShapes, BuilderWritesBothCopiesThatReadBack) {
    const GptShape s = GetParam();
    auto dev = test::make_gpt_disk(s);
    const auto layout = test::windows_layout(s, dev.size());
    const std::uint64_t last = last_lba(dev);
    // Sectors taken by one entry array, rounded up: 9 entries of 136 bytes are 1224 bytes, and
    // (1224 + 511) / 512 gives 3. The 64-bit operand keeps the product from being computed in 32
    // bits.
    const std::uint64_t n = (std::uint64_t{s.entry_count} * s.entry_size + s.sector - 1) / s.sector;

    EXPECT_EQ(detect_partition_style(dev), PartitionStyle::gpt);
    const GptRead primary = read_gpt(dev, 1);
    ASSERT_EQ(primary.status, GptStatus::ok);
    const GptHeader& h = primary.table.header;
    EXPECT_EQ(h.alternate_lba, last);
    EXPECT_EQ(h.entries_lba, 2u);
    // LBA 0 holds the MBR, LBA 1 the header, and the array starts at LBA 2. At the far end the
    // backup array sits directly before the backup header. With n = 32 on 16384 sectors, the
    // usable range is 34 to 16350 and the backup array starts at 16351.
    EXPECT_EQ(h.first_usable_lba, 2 + n);
    EXPECT_EQ(h.last_usable_lba, last - n - 1);
    EXPECT_EQ(h.disk_guid, layout.disk_guid);
    EXPECT_EQ(h.entry_count, s.entry_count);
    EXPECT_EQ(h.entry_size, s.entry_size);

    const GptRead backup = read_gpt(dev, last);
    ASSERT_EQ(backup.status, GptStatus::ok);
    EXPECT_EQ(backup.table.header.alternate_lba, 1u);
    EXPECT_EQ(backup.table.header.entries_lba, last - n);
    EXPECT_EQ(backup.table.entry_sectors, primary.table.entry_sectors);

    const auto entries = parse_gpt_entries(primary.table.entries(), h);
    ASSERT_EQ(entries.size(), s.entry_count);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Parsing returns one element per slot, including empty ones, so slots beyond the four
        // partitions must read as unused. The four-entry shape never gets here.
        if (i >= layout.partitions.size()) {
            EXPECT_FALSE(entries[i].used());
            continue;
        }
        const auto& p = layout.partitions[i];
        EXPECT_EQ(entries[i].type, p.type);
        EXPECT_EQ(entries[i].unique, p.unique);
        EXPECT_EQ(entries[i].first_lba, p.first_lba);
        EXPECT_EQ(entries[i].last_lba, p.last_lba);
        EXPECT_EQ(entries[i].attributes, p.attributes);
        EXPECT_EQ(entries[i].name, p.name);
    }

    // Serializing what was parsed gives the same bytes back.
    EXPECT_EQ(
        serialize_gpt_entries(entries, h.entry_count, h.entry_size),
        std::vector<std::uint8_t>(primary.table.entries().begin(), primary.table.entries().end()));
    // The comparison covers the whole sector, so the bytes after the header fields must match as
    // well.
    EXPECT_EQ(serialize_gpt_header(h, s.sector), primary.table.header_sector);
    EXPECT_EQ(serialize_gpt_header(backup.table.header, s.sector), backup.table.header_sector);
}

// The name function makes failures show the shape, such as s512_e9x136. GoogleTest accepts
// letters, digits and underscores in these names and needs them unique, which limits what a new
// shape may be called.
INSTANTIATE_TEST_SUITE_P(Shapes, GptShapes, ::testing::ValuesIn(test::gpt_shapes()),
                         [](const auto& p) { return std::string(p.param.name); });

class GptSgdiskShapes : public ::testing::TestWithParam<GptShape> {};

// Checks the builder against an independent reader, which the read-back tests cannot do: a mistake
// shared by our writer and parser would cancel out there. It has its own fixture so that it runs
// just for shapes flagged for sgdisk.
TEST_P(GptSgdiskShapes, SgdiskFindsNoProblemsAndTheSameGuids) {
    const GptShape s = GetParam();
    // The macro expands to GTEST_SKIP, which returns from the function it stands in, so it belongs
    // directly in the test body and ahead of the work it guards.
    VELMORA_REQUIRE_SGDISK();
    auto dev = test::make_gpt_disk(s);
    const auto layout = test::windows_layout(s, dev.size());

    const auto verify = test::run_sgdisk(dev.bytes(), "-v");
    EXPECT_TRUE(test::sgdisk_verifies(verify)) << verify.output;
    const auto print = test::run_sgdisk(dev.bytes(), "-p");
    EXPECT_NE(print.output.find("Disk identifier (GUID): " + layout.disk_guid.to_string()),
              std::string::npos)
        << print.output;
    EXPECT_NE(print.output.find("Basic data partition"), std::string::npos) << print.output;
    // sgdisk numbers partitions from 1, so 4 is partitions[3], the recovery partition. Its type
    // GUID is spelled out below as text, which would expose a wrong byte order on disk.
    const auto info = test::run_sgdisk(dev.bytes(), "-i 4");
    EXPECT_NE(info.output.find("Partition unique GUID: " + layout.partitions[3].unique.to_string()),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("DE94BBA4-06D1-4D40-A16A-BFD50179D6AC"), std::string::npos)
        << info.output;
}

INSTANTIATE_TEST_SUITE_P(Shapes, GptSgdiskShapes, ::testing::ValuesIn(test::sgdisk_shapes()),
                         [](const auto& p) { return std::string(p.param.name); });

// One kind of damage done to the primary table of a freshly built disk.
struct Damage {
    const char* name;
    GptStatus expected;
    std::function<void(GptTable&)> apply;  // on the primary table as read
};

// Seals a header whose entry shape was changed; the array grows to what the
// header claims, so the CRC covers real bytes.
void reseal(GptTable& t) {
    // Growth only: a header that claims less leaves the array as it is. Changing 128 entries from
    // 128 to 132 bytes raises the claim from 16384 to 16896 bytes, and the added bytes are zero.
    if (t.entry_sectors.size() < t.header.entries_bytes())
        t.entry_sectors.resize(static_cast<std::size_t>(t.header.entries_bytes()), 0);
    t.seal();
}

const std::vector<Damage>& damages() {
    using namespace partition_bytes;
    // Cases that poke header_sector or entry_sectors without resealing leave the checksum stale.
    // The two header size cases still expect bad_header, because the size must be judged before it
    // can tell how many bytes the CRC covers.
    static const std::vector<Damage> list = {
        {"header_bit", GptStatus::header_crc, [](GptTable& t) { t.header_sector[60] ^= 0x01; }},
        {"header_crc_field", GptStatus::header_crc,
         [](GptTable& t) { t.header_sector[16] ^= 0x80; }},
        {"entry_bit", GptStatus::entries_crc,
         [](GptTable& t) { t.entry_sectors[128 + 40] ^= 0x01; }},
        {"signature", GptStatus::no_header, [](GptTable& t) { t.header_sector[0] = 'X'; }},
        {"header_size_small", GptStatus::bad_header,
         [](GptTable& t) { put_le32(t.header_sector.data() + 12, 91); }},
        {"header_size_over_sector", GptStatus::bad_header,
         [](GptTable& t) {
             put_le32(t.header_sector.data() + 12,
                      static_cast<std::uint32_t>(t.header_sector.size() + 8));
         }},
        {"entry_size_not_multiple_of_8", GptStatus::bad_header,
         [](GptTable& t) {
             // 132 is above the minimum of 128, so the multiple-of-8 rule is the one broken; 136
             // is a valid size and has its own shape.
             t.header.entry_size = 132;
             reseal(t);
         }},
        {"entry_size_below_128", GptStatus::bad_header,
         [](GptTable& t) {
             t.header.entry_size = 64;
             reseal(t);
         }},
        {"entry_count_zero", GptStatus::bad_header,
         [](GptTable& t) {
             t.header.entry_count = 0;
             reseal(t);
         }},
        {"entry_array_huge", GptStatus::bad_header,
         [](GptTable& t) {
             t.header.entry_count = 0x00100000;
             // Stores the header alone. reseal() would grow the array to the claimed size, at
             // least 1048576 * 128 bytes or 128 MiB, and the test could not write that back to an
             // 8 MiB disk.
             store_gpt_header(t.header, t.header_sector);
         }},
        {"alternate_past_end", GptStatus::bad_header,
         [](GptTable& t) {
             t.header.alternate_lba += 1;
             reseal(t);
         }},
        {"last_usable_over_backup_array", GptStatus::bad_header,
         [](GptTable& t) {
             // Moves the end of the usable area onto the first sector of the backup array, for
             // example from 16350 to 16351.
             t.header.last_usable_lba += 1;
             reseal(t);
         }},
        {"my_lba_wrong", GptStatus::bad_header,
         [](GptTable& t) {
             // The checksum is valid again after resealing, so the mismatch with the LBA the
             // header was read from is what has to be noticed.
             t.header.my_lba = 2;
             reseal(t);
         }},
        {"revision_2", GptStatus::bad_header,
         [](GptTable& t) {
             t.header.revision = 0x00020000;
             reseal(t);
         }},
        {"entry_past_last_usable", GptStatus::bad_entries,
         [](GptTable& t) {
             // Offset 40 in an entry is its last LBA. Slot 3 is the recovery partition, the last
             // on the disk, so extending it leaves the usable area without also overlapping a
             // neighbour.
             put_le64(t.entry_sectors.data() + 3 * t.header.entry_size + 40,
                      t.header.last_usable_lba + 1);
             // Without a fresh checksum the reader would report entries_crc and the entry checks
             // would go untested. The same holds for the two cases below.
             reseal(t);
         }},
        {"entries_overlap", GptStatus::bad_entries,
         [](GptTable& t) {
             const std::uint64_t first =
                 get_le64(t.entry_sectors.data() + 32 + t.header.entry_size);
             // Last LBAs are inclusive, so one shared sector is already an overlap: with 512-byte
             // sectors EFI would cover 2048 to 4096 while reserved starts at 4096.
             put_le64(t.entry_sectors.data() + 40, first);  // EFI ends where reserved starts
             reseal(t);
         }},
        {"entry_ends_before_start", GptStatus::bad_entries,
         [](GptTable& t) {
             const std::uint64_t first = get_le64(t.entry_sectors.data() + 32);
             put_le64(t.entry_sectors.data() + 40, first - 1);
             reseal(t);
         }},
    };
    return list;
}

// Pairs each shape with each kind of damage on a newly built disk, so one case cannot affect the
// next. New damage must give the same status for all shapes, which is why the entry offsets use
// the header's entry_size.
TEST(GptDamage, EveryKindIsNamedAndTheBackupStaysGood) {
    for (const GptShape& s : test::gpt_shapes()) {
        for (const Damage& d : damages()) {
            SCOPED_TRACE(std::string(s.name) + "/" + d.name);
            auto dev = test::make_gpt_disk(s);
            GptRead r = read_gpt(dev, 1);
            ASSERT_EQ(r.status, GptStatus::ok);
            d.apply(r.table);
            // Back where they were read from, whatever the header now claims.
            dev.write_all_at(s.sector, r.table.header_sector.data(), s.sector);
            // A grown array runs past its original sectors, but still ends well before the first
            // partition at 1 MiB and far from the backup.
            dev.write_all_at(2 * s.sector, r.table.entry_sectors.data(),
                             r.table.entry_sectors.size());
            EXPECT_EQ(read_gpt(dev, 1).status, d.expected);
            EXPECT_EQ(read_gpt(dev, last_lba(dev)).status, GptStatus::ok);
        }
    }
}

TEST(GptRead, HeaderAtAnotherLbaOrPastTheEndIsNotAccepted) {
    auto dev = test::make_gpt_disk(test::gpt_shapes()[0]);
    // LBA 2 holds the entry array, which begins with a type GUID instead of the header signature.
    // One LBA past the end must give the same status and not an exception.
    EXPECT_EQ(read_gpt(dev, 2).status, GptStatus::no_header);
    EXPECT_EQ(read_gpt(dev, last_lba(dev) + 1).status, GptStatus::no_header);
    // The backup header copied to LBA 1 claims another LBA.
    auto& b = dev.bytes();
    std::copy(b.end() - 512, b.end(), b.begin() + 512);
    EXPECT_EQ(read_gpt(dev, 1).status, GptStatus::bad_header);
    // A disk cut short: the primary points past its end.
    test::MemoryDevice cut(std::vector<std::uint8_t>(b.begin(), b.begin() + 4 * kMiB));
    EXPECT_EQ(read_gpt(cut, 1).status, GptStatus::bad_header);
}

TEST(GptBuilder, RefusesImpossibleLayouts) {
    const GptShape s = test::gpt_shapes()[0];
    const std::uint64_t bytes = 8 * kMiB;
    const auto area = gpt_usable_area(bytes, s.sector);
    // Each case breaks one rule of an otherwise valid layout. The limits are tight: 33 is one
    // below the first usable LBA 34, and 37 UTF-16 units are one more than a name field holds.
    const std::vector<std::pair<const char*, std::function<void(GptDiskLayout&)>>> cases = {
        {"overlap", [](GptDiskLayout& l) { l.partitions[1].first_lba = l.partitions[0].last_lba; }},
        {"before_usable", [](GptDiskLayout& l) { l.partitions[0].first_lba = 33; }},
        {"after_usable", [&](GptDiskLayout& l) { l.partitions[3].last_lba = area.last_lba + 1; }},
        {"reversed",
         [](GptDiskLayout& l) { l.partitions[2].last_lba = l.partitions[2].first_lba - 1; }},
        {"too_many", [](GptDiskLayout& l) { l.entry_count = 3; }},
        {"zero_disk_guid", [](GptDiskLayout& l) { l.disk_guid = Guid{}; }},
        {"zero_type", [](GptDiskLayout& l) { l.partitions[0].type = Guid{}; }},
        {"duplicate_unique",
         [](GptDiskLayout& l) { l.partitions[2].unique = l.partitions[1].unique; }},
        {"name_too_long",
         [](GptDiskLayout& l) { l.partitions[0].name = std::u16string(37, u'x'); }},
        {"entry_size_odd", [](GptDiskLayout& l) { l.entry_size = 130; }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        test::MemoryDevice dev(std::vector<std::uint8_t>(bytes, 0));
        auto layout = test::windows_layout(s, bytes);
        mutate(layout);
        EXPECT_THROW(write_gpt_disk(dev, layout), std::invalid_argument);
    }
    test::MemoryDevice tiny(std::vector<std::uint8_t>(60 * 512, 0));
    EXPECT_THROW(write_gpt_disk(tiny, {}), std::invalid_argument);
}

TEST(Mbr, ProtectiveLengthIsCappedAndSignatureTouchesFourBytes) {
    using namespace partition_bytes;
    EXPECT_EQ(get_le32(protective_mbr(16384, 512).data() + 0x1BE + 12), 16383u);
    // The length is the disk's sectors less the MBR's own, limited to 32 bits. 2^33 sectors must
    // be capped, while 2^32 below gives exactly 0xFFFFFFFF with no capping needed.
    EXPECT_EQ(get_le32(protective_mbr(std::uint64_t{1} << 33, 512).data() + 0x1BE + 12),
              0xFFFFFFFFu);
    EXPECT_EQ(get_le32(protective_mbr(0x100000000ull, 4096).data() + 0x1BE + 12), 0xFFFFFFFFu);

    // A non-zero fill makes a stray write visible. The vector stays as the expected image: it gets
    // the four little-endian signature bytes at 0x1B8 and is then compared with the whole device.
    std::vector<std::uint8_t> bytes(64 * 512, 0xA5);
    test::MemoryDevice dev(bytes);
    EXPECT_EQ(read_mbr_signature(dev), 0xA5A5A5A5u);
    write_mbr_signature(dev, 0x12345678u);
    EXPECT_EQ(read_mbr_signature(dev), 0x12345678u);
    const std::vector<std::uint8_t> sig = {0x78, 0x56, 0x34, 0x12};
    std::copy(sig.begin(), sig.end(), bytes.begin() + 0x1B8);
    EXPECT_EQ(dev.bytes(), bytes);
}

TEST(Mbr, PartitionStyleFollowsBootSignatureAndTypeEE) {
    std::vector<std::uint8_t> bytes(64 * 512, 0);
    test::MemoryDevice blank(bytes);
    EXPECT_EQ(detect_partition_style(blank), PartitionStyle::none);
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    bytes[0x1BE + 16 + 4] = 0x07;  // NTFS in the second slot
    test::MemoryDevice mbr(bytes);
    EXPECT_EQ(detect_partition_style(mbr), PartitionStyle::mbr);
    // The 0x07 entry is still in the second slot, so one 0xEE is enough to decide for GPT, even in
    // the last of the four slots.
    bytes[0x1BE + 3 * 16 + 4] = 0xEE;  // hybrid: 0xEE in the last slot
    test::MemoryDevice hybrid(bytes);
    EXPECT_EQ(detect_partition_style(hybrid), PartitionStyle::gpt);
}

}  // namespace
}  // namespace velmora
