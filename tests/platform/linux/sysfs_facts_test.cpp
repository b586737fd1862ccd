// sysfs read from a fake tree: disks, partitions, loop and dm devices, and
// files that are missing or hold nonsense.
#include "platform/linux/sysfs_facts.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "fake_tree.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Builds a small sysfs tree out of plain files and folders and checks what read_sysfs_facts makes
// of it. Disks and their partitions end up in one flat list, which the tests then search by name,
// by device number or by device-mapper name. Facts that a file may fail to give are optional, so
// the checks keep "read as false" and "not readable" apart.
constexpr auto put = test::put_file;

TEST(SysfsFacts, ReadsDisksPartitionsAndStacks) {
    test::TempDir tmp;
    // The reader is given the folder above this one and looks for "block" itself.
    const fs::path block = fs::path(tmp.path()) / "block";
    put(block / "sda/dev", "8:0\n");
    put(block / "sda/size", "976773168\n");
    put(block / "sda/ro", "0\n");
    put(block / "sda/removable", "1\n");
    put(block / "sda/queue/logical_block_size", "4096\n");
    put(block / "sda/queue/rotational", "0\n");
    // An empty folder, as for a disk that nothing is stacked on. For sda2 below, the name of the
    // entry is the holder.
    fs::create_directories(block / "sda/holders");
    put(block / "sda/sda2/partition", "2\n");
    put(block / "sda/sda2/dev", "8:2\n");
    put(block / "sda/sda2/start", "1050624\n");
    put(block / "sda/sda2/size", "975722496\n");
    put(block / "sda/sda2/ro", "0\n");
    fs::create_directories(block / "sda/sda2/holders/dm-0");
    // Folders that are no partitions: no "partition" file.
    fs::create_directories(block / "sda/queue");
    fs::create_directories(block / "sda/power");
    put(block / "dm-0/dev", "254:0\n");
    put(block / "dm-0/dm/name", "luks-root\n");
    fs::create_directories(block / "dm-0/slaves/sda2");
    put(block / "loop0/dev", "7:0\n");
    put(block / "loop0/loop/backing_file", "/run/live/medium/live/file system.squashfs\n");
    put(block / "loop0/queue/rotational", "2\n");  // nonsense reads as absent
    put(block / "loop0/size", "many\n");

    const SysfsFacts f = read_sysfs_facts(tmp.path());
    // The four are sda, sda2, dm-0 and loop0. The queue and power folders inside sda must not be
    // counted.
    ASSERT_EQ(f.devices.size(), 4u);
    const SysfsBlock* sda = f.find("sda");
    ASSERT_TRUE(sda);
    EXPECT_FALSE(sda->is_partition());
    EXPECT_EQ(sda->dev, (DevNumber{8, 0}));
    EXPECT_EQ(sda->size_sectors, 976773168u);
    EXPECT_EQ(sda->logical_block_size, 4096u);
    // Comparing with false demands a value that was read as false. A plain EXPECT_FALSE, as used
    // for loop0 below, demands that there is no value.
    EXPECT_EQ(sda->rotational, false);
    EXPECT_EQ(sda->removable, true);
    EXPECT_EQ(sda->read_only, false);
    EXPECT_TRUE(sda->holders.empty());

    const SysfsBlock* sda2 = f.find(DevNumber{8, 2});
    ASSERT_TRUE(sda2);
    EXPECT_EQ(sda2->name, "sda2");
    EXPECT_EQ(sda2->disk, "sda");
    EXPECT_EQ(sda2->partition_number, 2u);
    EXPECT_EQ(sda2->start_sectors, 1050624u);
    EXPECT_EQ(sda2->logical_block_size, 4096u);  // the disk's
    EXPECT_EQ(sda2->holders, std::vector<std::string>{"dm-0"});

    const SysfsBlock* dm = f.find_dm("luks-root");
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->name, "dm-0");
    EXPECT_EQ(dm->slaves, std::vector<std::string>{"sda2"});

    const SysfsBlock* loop = f.find("loop0");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->backing_file, "/run/live/medium/live/file system.squashfs");
    // "2" is no yes or no, "many" is no number, and loop0 has no ro file: all three leave the
    // field without a value.
    EXPECT_FALSE(loop->rotational);
    EXPECT_FALSE(loop->size_sectors);
    EXPECT_FALSE(loop->read_only);
    EXPECT_EQ(f.find("sdz"), nullptr);
    EXPECT_EQ(f.find(DevNumber{9, 9}), nullptr);
    // Devices without a dm name, such as sda, must not match an empty search name.
    EXPECT_EQ(f.find_dm(""), nullptr);
}

TEST(SysfsFacts, AMissingTreeHasNoDevices) {
    // A folder that cannot be read gives an empty list and no exception.
    EXPECT_TRUE(read_sysfs_facts("/nonexistent/velmora-sys").devices.empty());
}

}  // namespace
}  // namespace velmora
