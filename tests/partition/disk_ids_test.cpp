// New disk IDs and the backup GPT moved to the end of a larger disk: what
// changes is exactly the IDs (or the geometry), both tables stay valid, and
// sgdisk agrees; damaged tables are left untouched.
#include "partition/disk_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

#include "partition/gpt_disks.h"
#include "partition/little_endian.h"
#include "partition/sgdisk.h"

namespace velmora {
namespace {

using namespace partition_bytes;
using test::GptShape;
using test::kMiB;
using test::MemoryDevice;
using Bytes = std::vector<std::uint8_t>;

// Rounds up to whole sectors: 128 entries of 128 bytes are 16384 bytes, which is 32 sectors of 512
// or 4 of 4096. The cast makes the product 64 bits wide.
std::uint64_t array_sectors(const GptShape& s) {
    return (std::uint64_t{s.entry_count} * s.entry_size + s.sector - 1) / s.sector;
}

// Byte offsets [first, last) that differ between a and b, merged into ranges.
std::vector<std::pair<std::size_t, std::size_t>> diff_ranges(const Bytes& a, const Bytes& b) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    // Only the length of a is walked, so b must be at least as long.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        // A range grows while its open end meets the next difference: bytes 3, 4 and 7 give [3, 5)
        // and [7, 8).
        if (!out.empty() && out.back().second == i)
            out.back().second = i + 1;
        else
            out.push_back({i, i + 1});
    }
    return out;
}

bool within(const std::vector<std::pair<std::size_t, std::size_t>>& allowed, std::size_t i) {
    for (const auto& [first, last] : allowed)
        if (i >= first && i < last) return true;
    return false;
}

// A random source that hands out the given 4-byte values, then counts upwards.
RandomSource scripted(std::deque<std::uint32_t> values) {
    // The state is shared, so copies of the returned callable continue one sequence instead of
    // each starting over.
    auto state = std::make_shared<std::pair<std::deque<std::uint32_t>, std::uint32_t>>(
        std::move(values), 0x01020304u);
    return [state](void* buf, std::size_t size) {
        auto* p = static_cast<std::uint8_t*>(buf);
        for (std::size_t i = 0; i < size; i += 4) {
            std::uint32_t v;
            if (!state->first.empty()) {
                v = state->first.front();
                state->first.pop_front();
            } else {
                // The counter starts above zero and moves on with each draw, so a caller that
                // redraws unwanted values comes to an end.
                v = state->second++;
            }
            std::uint8_t word[4];
            put_le32(word, v);
            // A GUID of 16 bytes uses four values. If the size is no multiple of 4, the last value
            // is cut to the bytes that remain.
            std::memcpy(p + i, word, std::min<std::size_t>(4, size - i));
        }
    };
}

class DiskIdShapes : public ::testing::TestWithParam<GptShape> {};

TEST_P(DiskIdShapes, NewIdsChangeOnlyTheGuidsAndTheirCrcs) {
    const GptShape s = GetParam();
    auto dev = test::make_gpt_disk(s);
    const auto layout = test::windows_layout(s, dev.size());
    // A copy taken before the write, against which each changed byte is measured below.
    const Bytes before = dev.bytes();

    const NewDiskIds r = assign_new_disk_ids(dev);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.style, PartitionStyle::gpt);
    EXPECT_FALSE(r.backup_rebuilt);
    EXPECT_EQ(r.old_disk_guid, layout.disk_guid);
    EXPECT_NE(r.new_disk_guid, r.old_disk_guid);
    ASSERT_EQ(r.partitions.size(), layout.partitions.size());
    // The disk GUID and the partition GUIDs go into one set, so the size check below also catches
    // a partition that was given the disk's own ID.
    std::set<std::string> fresh = {r.new_disk_guid.to_string()};
    for (std::size_t i = 0; i < r.partitions.size(); ++i) {
        EXPECT_EQ(r.partitions[i].entry, i);
        EXPECT_EQ(r.partitions[i].old_guid, layout.partitions[i].unique);
        EXPECT_NE(r.partitions[i].new_guid, r.partitions[i].old_guid);
        fresh.insert(r.partitions[i].new_guid.to_string());
    }
    EXPECT_EQ(fresh.size(), 1 + layout.partitions.size());

    // Both tables are valid and carry the new IDs.
    const std::uint64_t last = dev.size() / s.sector - 1;
    // The primary header is at LBA 1 and the backup in the disk's last sector, so both copies go
    // through the same checks.
    for (const std::uint64_t lba : {std::uint64_t{1}, last}) {
        const GptRead t = read_gpt(dev, lba);
        ASSERT_EQ(t.status, GptStatus::ok) << lba;
        EXPECT_EQ(t.table.header.disk_guid, r.new_disk_guid);
        const auto entries = parse_gpt_entries(t.table.entries(), t.table.header);
        for (const auto& p : r.partitions) EXPECT_EQ(entries[p.entry].unique, p.new_guid);
    }

    // Nothing else changed: only the GUID and CRC fields of both copies.
    std::vector<std::pair<std::size_t, std::size_t>> allowed;
    const std::size_t ss = s.sector, n = static_cast<std::size_t>(array_sectors(s));
    for (const std::size_t header : {ss, static_cast<std::size_t>(last) * ss}) {
        allowed.push_back({header + 16, header + 20});  // header CRC
        allowed.push_back({header + 56, header + 72});  // disk GUID
        allowed.push_back({header + 88, header + 92});  // entry-array CRC
    }
    // The primary array starts at LBA 2 and the backup array fills the n sectors before the backup
    // header. The unique GUID is bytes 16 to 31 of an entry: with 512-byte sectors and 128-byte
    // entries, the second partition's is at 1024 + 128 + 16 = 1168 in the primary.
    for (const std::size_t array : {2 * ss, (static_cast<std::size_t>(last) - n) * ss})
        for (std::size_t i = 0; i < layout.partitions.size(); ++i)
            allowed.push_back({array + i * s.entry_size + 16, array + i * s.entry_size + 32});
    std::size_t changed = 0;
    for (const auto& [first, end] : diff_ranges(before, dev.bytes()))
        for (std::size_t i = first; i < end; ++i, ++changed)
            ASSERT_TRUE(within(allowed, i)) << "byte " << i << " changed";
    // Without this, a run that wrote nothing would pass the loop above.
    EXPECT_GT(changed, 0u);

    // A plain return, not a skip, lets the checks already made count when the tool is absent or
    // the shape is not meant for it.
    if (!s.sgdisk || !test::have_sgdisk()) return;
    const auto verify = test::run_sgdisk(dev.bytes(), "-v");
    EXPECT_TRUE(test::sgdisk_verifies(verify)) << verify.output;
    const auto print = test::run_sgdisk(dev.bytes(), "-p");
    EXPECT_NE(print.output.find("Disk identifier (GUID): " + r.new_disk_guid.to_string()),
              std::string::npos)
        << print.output;
    for (const auto& p : r.partitions) {
        // sgdisk numbers partitions from 1, the entry index from 0.
        const auto info = test::run_sgdisk(dev.bytes(), "-i " + std::to_string(p.entry + 1));
        EXPECT_NE(info.output.find("Partition unique GUID: " + p.new_guid.to_string()),
                  std::string::npos)
            << info.output;
    }
}

TEST_P(DiskIdShapes, BackupMovesToTheEndOfALargerDisk) {
    const GptShape s = GetParam();
    auto source = test::make_gpt_disk(s);
    const std::uint64_t src_last = source.size() / s.sector - 1;
    const auto src_primary = read_gpt(source, 1);
    ASSERT_EQ(src_primary.status, GptStatus::ok);
    const std::uint64_t n = array_sectors(s);

    // One sector more (the new array covers the old backup header) and a few MiB more.
    for (const std::uint64_t extra : {std::uint64_t{s.sector}, 3 * kMiB + 5 * s.sector}) {
        SCOPED_TRACE(extra);
        Bytes bytes = source.bytes();
        // The added space holds 0xCC rather than zeros, so a backup that was only partly written
        // would show.
        bytes.resize(bytes.size() + static_cast<std::size_t>(extra), 0xCC);
        MemoryDevice target(bytes, s.sector);
        const std::uint64_t last = target.size() / s.sector - 1;

        const GptRelocation r = move_gpt_backup_to_end(target);
        ASSERT_TRUE(r.written);
        EXPECT_EQ(r.old_backup_lba, src_last);
        EXPECT_EQ(r.new_backup_lba, last);
        // The layout at the end is last usable sector, array, header. With n = 32 and the header
        // at 16383, the array starts at 16351 and the last usable sector is 16350.
        EXPECT_EQ(r.old_last_usable_lba, src_last - n - 1);
        EXPECT_EQ(r.new_last_usable_lba, last - n - 1);
        EXPECT_TRUE(r.protective_mbr_grown);
        // Offset 12 of the first MBR record is its sector count. The protective partition starts
        // at LBA 1, so its length equals the last LBA.
        EXPECT_EQ(get_le32(target.bytes().data() + 0x1BE + 12), last);

        const GptRead primary = read_gpt(target, 1);
        ASSERT_EQ(primary.status, GptStatus::ok);
        EXPECT_EQ(primary.table.header.alternate_lba, last);
        EXPECT_EQ(primary.table.header.last_usable_lba, last - n - 1);
        EXPECT_EQ(primary.table.entry_sectors, src_primary.table.entry_sectors);
        const GptRead backup = read_gpt(target, last);
        ASSERT_EQ(backup.status, GptStatus::ok);
        EXPECT_EQ(backup.table.header.entries_lba, last - n);
        EXPECT_EQ(backup.table.header.disk_guid, src_primary.table.header.disk_guid);
        EXPECT_EQ(backup.table.entry_sectors, primary.table.entry_sectors);
        // Growing by k sectors puts the new array at src_last + k - n. Only when k exceeds n does
        // it start past the old header, which then has to be cleared; otherwise the array
        // overwrites it.
        if (extra > n * s.sector) {  // the stale header is cleared, not left to be found
            EXPECT_EQ(read_gpt(target, src_last).status, GptStatus::no_header);
        }

        // The partitions are untouched.
        for (const auto& e : parse_gpt_entries(primary.table.entries(), primary.table.header)) {
            if (!e.used()) continue;
            const auto from = static_cast<std::ptrdiff_t>(e.first_lba * s.sector);
            // last_lba is inclusive, hence the + 1 for an end iterator.
            const auto to = static_cast<std::ptrdiff_t>((e.last_lba + 1) * s.sector);
            EXPECT_TRUE(std::equal(source.bytes().begin() + from, source.bytes().begin() + to,
                                   target.bytes().begin() + from));
        }

        // A second run finds nothing to do.
        const Bytes moved = target.bytes();
        EXPECT_FALSE(move_gpt_backup_to_end(target).written);
        EXPECT_EQ(target.bytes(), moved);

        // New IDs on the moved table keep it valid.
        ASSERT_TRUE(assign_new_disk_ids(target).written);
        EXPECT_EQ(read_gpt(target, 1).status, GptStatus::ok);
        EXPECT_EQ(read_gpt(target, last).status, GptStatus::ok);

        if (!s.sgdisk || !test::have_sgdisk()) continue;
        const auto verify = test::run_sgdisk(moved, "-v");
        EXPECT_TRUE(test::sgdisk_verifies(verify)) << verify.output;
        const auto print = test::run_sgdisk(moved, "-p");
        EXPECT_NE(print.output.find("last usable sector is " + std::to_string(last - n - 1)),
                  std::string::npos)
            << print.output;
        const auto verify_new = test::run_sgdisk(target.bytes(), "-v");
        EXPECT_TRUE(test::sgdisk_verifies(verify_new)) << verify_new.output;
    }
}

// The shape names become part of the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, DiskIdShapes, ::testing::ValuesIn(test::gpt_shapes()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DiskIds, SgdiskSeesTheUnmovedBackupOnALargerDiskAsAProblem) {
    // Shows the sgdisk check can fail: the state every GPT clone onto a
    // larger disk is in before the backup moves.
    VELMORA_REQUIRE_SGDISK();
    auto source = test::make_gpt_disk(test::gpt_shapes()[0]);
    Bytes bytes = source.bytes();
    // The backup header stays where it was and is no longer in the last sector.
    bytes.resize(bytes.size() + kMiB, 0);
    EXPECT_FALSE(test::sgdisk_verifies(test::run_sgdisk(bytes, "-v")));
}

Bytes mbr_disk(std::uint32_t signature) {
    Bytes bytes(64 * 512);
    // 13 is odd, so the pattern repeats only after 256 bytes, and a stray or shifted write would
    // show in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
    put_le32(bytes.data() + 0x1B8, signature);
    bytes[0x1BE + 4] = 0x07;  // one NTFS partition
    // The pattern has left arbitrary type bytes in the other three slots; type 0 marks them as
    // empty.
    bytes[0x1BE + 16 + 4] = bytes[0x1BE + 32 + 4] = bytes[0x1BE + 48 + 4] = 0;
    bytes[510] = 0x55;
    bytes[511] = 0xAA;
    return bytes;
}

TEST(DiskIds, MbrDiskGetsANewNonzeroSignatureAndNothingElse) {
    const Bytes before = mbr_disk(0xDEADBEEF);
    MemoryDevice dev(before);
    const NewDiskIds r = assign_new_disk_ids(dev);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.style, PartitionStyle::mbr);
    EXPECT_EQ(r.old_signature, 0xDEADBEEFu);
    EXPECT_NE(r.new_signature, 0u);
    EXPECT_NE(r.new_signature, r.old_signature);
    EXPECT_EQ(read_mbr_signature(dev), r.new_signature);
    for (const auto& [first, end] : diff_ranges(before, dev.bytes())) {
        // The signature takes the four bytes 0x1B8 to 0x1BB, and the ranges have an open end, so
        // 0x1BC is the highest end allowed.
        EXPECT_GE(first, 0x1B8u);
        EXPECT_LE(end, 0x1BCu);
    }
    EXPECT_GE(dev.flushes, 1);

    // A zero draw or a draw of the old signature is drawn again.
    MemoryDevice scripted_dev(before);
    // The first two values must be refused and the third taken; accepting either of them would
    // fail the next check.
    const auto s = assign_new_disk_ids(scripted_dev, scripted({0, 0xDEADBEEF, 0x0BADF00D}));
    EXPECT_EQ(s.new_signature, 0x0BADF00Du);
    EXPECT_EQ(read_mbr_signature(scripted_dev), 0x0BADF00Du);

    // An MBR disk needs nothing moved.
    MemoryDevice larger(before);
    EXPECT_EQ(move_gpt_backup_to_end(larger).style, PartitionStyle::mbr);
    EXPECT_EQ(larger.bytes(), before);
}

TEST(DiskIds, DamagedPrimaryOrBlankDiskIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::size_t offset;  // byte flipped on a 512-byte-sector disk
        GptStatus expected;
    };
    // Byte 60 of the header lies in the disk GUID, so only the header CRC breaks. Byte 20 of the
    // second entry lies in its unique GUID, which breaks the array CRC. Byte 512 is the first of
    // the header's signature, without which there is no header to check.
    const Case cases[] = {
        {"header", 512 + 60, GptStatus::header_crc},
        {"entries", 1024 + 128 + 20, GptStatus::entries_crc},
        {"signature", 512, GptStatus::no_header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dev = test::make_gpt_disk(test::gpt_shapes()[0]);
        dev.bytes()[c.offset] ^= 0x01;
        // The flip hits only the primary, so an intact backup remains at its old place; nothing
        // may be repaired from it.
        dev.bytes().resize(dev.bytes().size() + kMiB, 0);  // on a larger disk too
        const Bytes before = dev.bytes();

        const NewDiskIds ids = assign_new_disk_ids(dev);
        EXPECT_FALSE(ids.written);
        // This holds for the lost header signature too, so the style cannot rest on that signature
        // alone.
        EXPECT_EQ(ids.style, PartitionStyle::gpt);
        EXPECT_EQ(ids.gpt_status, c.expected);
        const GptRelocation moved = move_gpt_backup_to_end(dev);
        EXPECT_FALSE(moved.written);
        EXPECT_EQ(moved.gpt_status, c.expected);
        EXPECT_EQ(dev.bytes(), before);
    }

    MemoryDevice blank(Bytes(64 * 512, 0));
    EXPECT_EQ(assign_new_disk_ids(blank).style, PartitionStyle::none);
    EXPECT_FALSE(move_gpt_backup_to_end(blank).written);
    EXPECT_EQ(blank.bytes(), Bytes(64 * 512, 0));
}

TEST(DiskIds, DamagedBackupIsRebuiltFromThePrimary) {
    const GptShape s = test::gpt_shapes()[0];
    auto dev = test::make_gpt_disk(s);
    const std::uint64_t last = dev.size() / s.sector - 1;
    dev.bytes()[static_cast<std::size_t>(last * s.sector) + 60] ^= 0x01;  // backup header CRC
    ASSERT_EQ(read_gpt(dev, last).status, GptStatus::header_crc);

    const NewDiskIds r = assign_new_disk_ids(dev);
    ASSERT_TRUE(r.written);
    EXPECT_TRUE(r.backup_rebuilt);
    const GptRead backup = read_gpt(dev, last);
    ASSERT_EQ(backup.status, GptStatus::ok);
    EXPECT_EQ(backup.table.header.disk_guid, r.new_disk_guid);
    // The rebuilt array must equal the primary's as it is after the new IDs went in, not as it was
    // before.
    EXPECT_EQ(backup.table.entry_sectors, read_gpt(dev, 1).table.entry_sectors);
    if (!test::have_sgdisk()) return;
    const auto verify = test::run_sgdisk(dev.bytes(), "-v");
    EXPECT_TRUE(test::sgdisk_verifies(verify)) << verify.output;
}

TEST(ProtectiveMbr, GrowsOnlyAPureProtectiveMbrAndCapsItsLength) {
    Bytes mbr = protective_mbr(16384, 512);
    EXPECT_FALSE(grow_protective_mbr(mbr, 16384));  // already covers the disk
    // 2^33 sectors would need a length of 2^33 - 1, which does not fit the 32-bit field, so it is
    // capped at the largest value.
    EXPECT_TRUE(grow_protective_mbr(mbr, std::uint64_t{1} << 33));
    EXPECT_EQ(get_le32(mbr.data() + 0x1BE + 12), 0xFFFFFFFFu);

    Bytes hybrid = protective_mbr(16384, 512);
    // A second record with a real type makes the MBR a hybrid, whose records describe actual
    // partitions, so growing it is refused.
    hybrid[0x1BE + 16 + 4] = 0x07;
    EXPECT_FALSE(grow_protective_mbr(hybrid, 32768));
    // Still 16384 - 1, the length from before the call.
    EXPECT_EQ(get_le32(hybrid.data() + 0x1BE + 12), 16383u);
}

}  // namespace
}  // namespace velmora
