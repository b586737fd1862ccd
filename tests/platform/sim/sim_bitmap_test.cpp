// The simulated machine's volume bitmap answers: the "bitmap_file" format,
// and which handles get an answer at all (a mounted volume and its
// snapshots; not a disk, not the handle that dismounted the volume, not a
// partition without a file).
#include <gtest/gtest.h>

#include <fstream>

#include "common/temp_dir.h"
#include "platform/sim/sim_image.h"
#include "platform/sim/simulated_system.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

using test::kUnit;

// Covers the simulated volume bitmap from its text file to the answer for an open handle.
// parse_sim_bitmap needs one "clusters" line with the total, followed by single numbers or
// inclusive ranges, with comments and blank lines skipped, and it gives nothing at all for a text
// with any fault. SimulatedSystem reads such a file for a partition that names one, and
// volume_bitmap then answers or stays empty depending on the kind of handle.
TEST(SimBitmapFile, RunsAndSingleClustersOrNothingWhenMalformed) {
    const auto bm = parse_sim_bitmap("# oracle\nclusters 20\n0-2\n  9 # one\n\n17-19\n");
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->clusters, 20u);
    std::string seen;
    // One character per cluster: 0-2 gives three ones at the start, 9 a single one, and 17-19
    // three at the end, so both ends of a range are included.
    for (std::uint64_t n = 0; n < 20; ++n) seen += bm->in_use(n) ? '1' : '0';
    EXPECT_EQ(seen, "11100000010000000111");
    // With 8 clusters the highest number is 7, so 9 is out of range. A reversed range, a second
    // total and a total of zero are refused as well.
    for (const char* bad : {"", "0-2\n", "clusters 8\n9\n", "clusters 8\n3-1\n",
                            "clusters 8\nclusters 8\n", "clusters 8\n1 2\n", "clusters 8\n1-x\n",
                            "clusters 0\n", "clusters 8 9\n", "clusters 8\n1+2\n"})
        EXPECT_FALSE(parse_sim_bitmap(bad)) << bad;
}

TEST(SimBitmapFile, OnlyAMountedVolumeAndItsSnapshotsAnswer) {
    test::TempDir dir;
    create_demo_machine(dir.path(), kUnit);
    SimMachine m = load_machine(dir.path());
    // The name is relative to the machine's folder. It is saved before the system is created from
    // that folder.
    m.disks[1].partitions[0].bitmap_file = "e-belegung.txt";  // E:
    save_machine(dir.path(), m);
    std::ofstream(join_path(dir.path(), "e-belegung.txt")) << "clusters 16\n3-4\n";
    SimulatedSystem sys(dir.path());

    DevicePtr volume = sys.open_volume("E", DeviceOptions{});
    const auto bm = sys.volume_bitmap(*volume);
    ASSERT_TRUE(bm);
    EXPECT_EQ(bm->clusters, 16u);
    EXPECT_TRUE(bm->in_use(3) && bm->in_use(4) && !bm->in_use(5));
    const ShadowCopy shadow = sys.create_vss_shadow("E", {});
    ASSERT_TRUE(shadow.device);
    DevicePtr snap = sys.open_snapshot(*shadow.device, DeviceOptions{});
    // The snapshot has no file of its own and answers through its volume.
    EXPECT_TRUE(sys.volume_bitmap(*snap));

    DevicePtr disk = sys.open_disk(1, DeviceOptions{});
    EXPECT_FALSE(sys.volume_bitmap(*disk));
    DevicePtr other = sys.open_volume("D", DeviceOptions{});
    // Only E was given a file here.
    EXPECT_FALSE(sys.volume_bitmap(*other));
    // The volume handle is let go before the lock is taken, while the snapshot stays open.
    volume.reset();
    DevicePtr lock = sys.lock_volume_device("E");
    EXPECT_FALSE(sys.volume_bitmap(*lock)) << "dismounted: no file system to ask";
    // The handle on the snapshot is closed before the snapshot is deleted.
    snap->close();
    sys.delete_vss_shadow(shadow.id);
}

}  // namespace
}  // namespace velmora
