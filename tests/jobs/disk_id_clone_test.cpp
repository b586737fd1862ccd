// Whole-disk clones of the demo machine with both disk-ID choices, checked on
// the images with sgdisk: the GPT system disk onto a larger disk (backup
// table at the end, partitions byte-equal), new GUIDs and nothing else
// changed, a new MBR signature, and the copy Windows keeps offline beside its
// source when the IDs stay.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "common/memory_device.h"
#include "job_fixture.h"
#include "partition/gpt.h"
#include "partition/sgdisk.h"

namespace velmora::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::string& path) {
    const std::string s = read_file(path);
    return Bytes(s.begin(), s.end());
}

struct DemoRig {
    DemoRig() {
        create_demo_machine(dir.path(), UNIT);
        sys = std::make_shared<SimulatedSystem>(dir.path());
    }
    void clone(std::int64_t src, std::int64_t dst, bool new_ids) {
        CloneJobInput in{DriveKind::disk, disk_source(*sys, src), disk_source(*sys, dst), 4 * UNIT};
        in.new_disk_ids = new_ids;
        run_clone_job(*sys, in, rep, slot, planned);
        ASSERT_EQ(rep.clone_successes(), 1) << rep.lines().back();
        ASSERT_TRUE(rep.outcome());
    }
    Bytes image(std::int64_t n) const { return file_bytes(sys->image_path(n)); }

    TempDir dir;
    std::shared_ptr<SimulatedSystem> sys;
    RecordingReporter rep;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> planned{0};
};

// The GPT of an image, read through a file device.
GptTable gpt_of(const Bytes& bytes, std::uint64_t lba = 1) {
    MemoryDevice dev(bytes);
    const GptRead r = read_gpt(dev, lba);
    EXPECT_EQ(r.status, GptStatus::ok) << lba;
    return r.table;
}

// "Partition unique GUID: …" of entry `n` (from 1), as sgdisk prints it.
std::string sgdisk_unique_guid(const Bytes& image, int n) {
    const SgdiskRun run = run_sgdisk(image, "-i " + std::to_string(n));
    std::smatch m;
    static const std::regex re("Partition unique GUID: ([0-9A-F-]{36})");
    return std::regex_search(run.output, m, re) ? m[1].str() : "";
}
std::string sgdisk_disk_guid(const Bytes& image) {
    const SgdiskRun run = run_sgdisk(image, "-p");
    std::smatch m;
    static const std::regex re("Disk identifier \\(GUID\\): ([0-9A-F-]{36})");
    return std::regex_search(run.output, m, re) ? m[1].str() : "";
}

bool slice_equal(const Bytes& a, const Bytes& b, std::uint64_t off, std::uint64_t len) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(off),
                      a.begin() + static_cast<std::ptrdiff_t>(off + len),
                      b.begin() + static_cast<std::ptrdiff_t>(off));
}

TEST(DiskIdClone, KeptIdsOnALargerDiskGiveAValidGptAndAnOfflineCopy) {
    VELMORA_REQUIRE_SGDISK();
    DemoRig rig;
    rig.clone(0, 3, false);  // the GPT system disk onto the larger empty SSD
    const Bytes src = rig.image(0), dst = rig.image(3);
    ASSERT_GT(dst.size(), src.size());

    const SgdiskRun v = run_sgdisk(dst, "-v");
    EXPECT_TRUE(sgdisk_verifies(v)) << v.output;
    const std::uint64_t last = dst.size() / 512 - 1;
    const GptTable primary = gpt_of(dst);
    EXPECT_EQ(primary.header.alternate_lba, last);
    EXPECT_EQ(gpt_of(dst, last).header.my_lba, last);
    EXPECT_EQ(primary.header.disk_guid, gpt_of(src).header.disk_guid);
    // Every partition byte for byte (C: and D: came from their snapshots).
    const GptTable src_table = gpt_of(src);
    int used = 0;
    for (const GptEntry& e : parse_gpt_entries(src_table.entries(), src_table.header)) {
        if (!e.used()) continue;
        ++used;
        EXPECT_TRUE(slice_equal(src, dst, e.first_lba * 512, (e.last_lba - e.first_lba + 1) * 512))
            << e.first_lba;
    }
    EXPECT_EQ(used, 4);

    const JobOutcome o = *rig.rep.outcome();
    EXPECT_EQ(o.disk_ids, DiskIds::kept);
    EXPECT_EQ(o.partition_style, PartitionStyle::gpt);
    // The copy carries the system disk's GUID: the job leaves it offline
    // (Windows might give it new IDs) and the outcome says why.
    EXPECT_EQ(o.online, std::optional<bool>(false));
    EXPECT_TRUE(o.kept_offline);
    EXPECT_TRUE(call_args(*rig.sys, "disk_online").empty());
    EXPECT_TRUE(rig.sys->is_offline(3));
}

TEST(DiskIdClone, NewIdsChangeEveryGuidAndNothingElse) {
    VELMORA_REQUIRE_SGDISK();
    DemoRig rig;
    rig.clone(1, 3, true);  // the GPT backup disk onto the SSD of the same size
    const Bytes src = rig.image(1), dst = rig.image(3);
    ASSERT_EQ(dst.size(), src.size());

    const SgdiskRun v = run_sgdisk(dst, "-v");
    EXPECT_TRUE(sgdisk_verifies(v)) << v.output;
    ASSERT_FALSE(sgdisk_disk_guid(src).empty());
    EXPECT_NE(sgdisk_disk_guid(dst), sgdisk_disk_guid(src));
    const GptTable s = gpt_of(src), d = gpt_of(dst);
    const auto se = parse_gpt_entries(s.entries(), s.header);
    const auto de = parse_gpt_entries(d.entries(), d.header);
    ASSERT_EQ(se.size(), de.size());
    int used = 0;
    for (std::size_t i = 0; i < se.size(); ++i) {
        if (!se[i].used()) continue;
        ++used;
        const int n = static_cast<int>(i) + 1;
        ASSERT_FALSE(sgdisk_unique_guid(src, n).empty());
        EXPECT_NE(sgdisk_unique_guid(dst, n), sgdisk_unique_guid(src, n)) << n;
        EXPECT_EQ(de[i].type, se[i].type);
        EXPECT_EQ(de[i].first_lba, se[i].first_lba);
        EXPECT_EQ(de[i].last_lba, se[i].last_lba);
        EXPECT_EQ(de[i].attributes, se[i].attributes);
        EXPECT_EQ(de[i].name, se[i].name);
    }
    EXPECT_GE(used, 1);
    // Outside the two header sectors and entry arrays every byte is the source's.
    const std::uint64_t arr = s.header.entries_sectors(512);
    const std::uint64_t last = dst.size() / 512 - 1;
    auto in_table = [&](std::uint64_t lba) {
        return (lba >= 1 && lba < 2 + arr) || lba >= last - arr;
    };
    for (std::uint64_t lba = 0; lba <= last; ++lba)
        if (!in_table(lba)) {
            ASSERT_TRUE(slice_equal(src, dst, lba * 512, 512)) << lba;
        }

    const JobOutcome o = *rig.rep.outcome();
    EXPECT_EQ(o.disk_ids, DiskIds::new_ids);
    EXPECT_EQ(o.online, std::optional<bool>(true));
    EXPECT_FALSE(o.id_collision);
    EXPECT_FALSE(rig.sys->is_offline(3));
}

TEST(DiskIdClone, NewIdsGiveAnMbrDiskANewSignatureOnly) {
    DemoRig rig;
    rig.clone(2, 3, true);  // the MBR stick onto the larger SSD
    const Bytes src = rig.image(2), dst = rig.image(3);
    std::uint32_t sig = 0, old = 0;
    std::memcpy(&sig, &dst[0x1B8], 4);
    std::memcpy(&old, &src[0x1B8], 4);
    EXPECT_NE(sig, 0u);
    EXPECT_NE(sig, old);
    for (std::size_t i = 0; i < src.size(); ++i)
        if (i < 0x1B8 || i >= 0x1BC) {
            ASSERT_EQ(dst[i], src[i]) << i;
        }
    EXPECT_EQ(rig.rep.outcome()->disk_ids, DiskIds::new_ids);
    EXPECT_EQ(rig.rep.outcome()->partition_style, PartitionStyle::mbr);
    EXPECT_FALSE(rig.sys->is_offline(3));  // no other disk carries its signature
}

}  // namespace
}  // namespace velmora::test
