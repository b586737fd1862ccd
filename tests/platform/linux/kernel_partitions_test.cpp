// The BLKPG calls that turn the kernel's view of a disk into its new table:
// a partition that moved is deleted and added again, one that stayed is left
// alone (deleting it would fail while it is in use), and sysfs' 512-byte units
// are read as such whatever the disk's sector size.
#include "platform/linux/kernel_partitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"

namespace velmora {
namespace {

using Spans = std::vector<PartitionSpan>;

TEST(KernelPartitions, OnlyWhatChangedIsRemovedAndAdded) {
    const PartitionSpan p1{1, 1 << 20, 16 << 20};
    const PartitionSpan p2{2, 17 << 20, 8 << 20};
    const PartitionSpan p2_moved{2, 20 << 20, 8 << 20};
    const PartitionSpan p3{3, 40 << 20, 4 << 20};
    const struct {
        const char* what;
        Spans now, wanted, remove, add;
    } cases[] = {
        {"unchanged", {p1, p2}, {p1, p2}, {}, {}},
        {"a wiped disk: all go", {p1, p2}, {}, {p1, p2}, {}},
        {"a fresh copy onto a blank disk", {}, {p1, p2, p3}, {}, {p1, p2, p3}},
        {"one moved, one new", {p1, p2}, {p1, p2_moved, p3}, {p2}, {p2_moved, p3}},
    };
    for (const auto& c : cases) {
        const PartitionChanges got = partition_changes(c.now, c.wanted);
        EXPECT_EQ(got.remove, c.remove) << c.what;
        EXPECT_EQ(got.add, c.add) << c.what;
    }
}

TEST(KernelPartitions, SysfsCountsHalfKilobytes) {
    test::TempDir dir;
    const std::filesystem::path disk = std::filesystem::path(dir.path()) / "sdb";
    const auto part = [&](const char* name, int n, std::uint64_t start, std::uint64_t size) {
        std::filesystem::create_directories(disk / name);
        std::ofstream(disk / name / "partition") << n << "\n";
        std::ofstream(disk / name / "start") << start << "\n";
        std::ofstream(disk / name / "size") << size << "\n";
    };
    part("sdb2", 2, 34816, 16384);
    part("sdb1", 1, 2048, 32768);
    std::filesystem::create_directories(disk / "queue");  // not a partition
    EXPECT_EQ(kernel_partitions(disk.string()),
              (Spans{{1, 2048 * 512ull, 32768 * 512ull}, {2, 34816 * 512ull, 16384 * 512ull}}));
}

}  // namespace
}  // namespace velmora
