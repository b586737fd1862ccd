// The used-cluster maps of FAT, ext4 and NTFS images made by mkfs and filled
// and thinned by the file systems' own tools; what the map says is compared
// with what those tools report (fsck.fat, mshowfat, dumpe2fs, ntfscluster),
// never with our own reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/fs_tool_bitmaps.h"
#include "common/random_file.h"
#include "common/temp_dir.h"
#include "filesystems/used_map.h"
#include "os/block_device.h"

namespace velmora {
namespace {

using test::run_tool;

// Checks read_used_map against images that external tools create, fill and inspect. Image tests
// build an image in a temporary folder with run_tool, hand it to map_of once the writing is done,
// and compare the returned byte ranges with numbers cut out of a tool's text by regular
// expressions. The FAT and ext4 tests share fill_half, whose callbacks hide which tool writes and
// deletes; mapped_in and covered turn the ranges into byte counts for the comparisons. The refusal
// test uses altered or empty images and expects a reason instead of a map. Tests skip themselves
// when the tools they look for are not installed.
bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns capture group 1 of the first match, so `re` needs a group of digits: `(\d+)/\d+
// clusters` on "120/2000 clusters" gives 120. A missing match records a failure but does not stop
// the test, which goes on with 0.
std::uint64_t number_after(const std::string& text, const std::string& re) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(re))) {
        ADD_FAILURE() << "not found: " << re << "\n" << text;
        return 0;
    }
    return std::stoull(m[1]);
}

// Bytes of `map` inside [from, to).
std::uint64_t mapped_in(const UsedMap& map, std::uint64_t from, std::uint64_t to) {
    std::uint64_t n = 0;
    for (const ByteRange& r : map.used) {
        // Clips the range to the window: offset 1000 with length 500 against [1200, 2000) gives a
        // = 1200, b = 1500 and adds 300. A range outside the window ends with a >= b and has to be
        // skipped, because the unsigned difference would wrap. Ranges that overlap each other
        // would be counted twice.
        const std::uint64_t a = std::max(r.offset, from);
        const std::uint64_t b = std::min(r.offset + r.length, to);
        if (a < b) n += b - a;
    }
    return n;
}

// Compares a byte sum, not positions, so the answer holds as long as the map's ranges do not
// overlap. An empty window counts as covered.
bool covered(const UsedMap& map, std::uint64_t from, std::uint64_t to) {
    return mapped_in(map, from, to) == to - from;
}

// The images hold a bare file system without a partition table, so the volume starts at byte 0 and
// spans the whole device.
UsedMapResult map_of(const std::string& image) {
    DevicePtr dev = BlockDevice::open(image, DeviceOptions{});
    return read_used_map(*dev, 0, dev->size());
}

// Files of 100–400 KiB until about half is full, then every third deleted,
// so the free space is fragmented.
std::vector<std::string> fill_half(
    const test::TempDir& dir, std::uint64_t size,
    const std::function<void(const std::string&, const std::string&)>& put,
    const std::function<void(const std::string&)>& del) {
    std::vector<std::string> names;
    std::uint64_t filled = 0;
    for (unsigned i = 0; filled < size / 2; ++i) {
        // Sizes run from 100 to 399 KiB in a fixed, uneven sequence: i = 8 gives 100 + 296 = 396
        // KiB, i = 9 gives 100 + 333 % 300 = 133 KiB. The last file may carry the total a little
        // past half.
        const std::size_t n = (100 + (i * 37) % 300) * 1024;
        const std::string local = dir.path() + "/src" + std::to_string(i);
        test::write_random_file(local, n, i);
        const std::string name = "F" + std::to_string(i) + ".BIN";
        put(local, name);
        names.push_back(name);
        filled += n;
    }
    std::vector<std::string> kept;
    // Deleting starts after the last file is written; deleting in between would let later files
    // fill the holes again. F1, F4, F7 and so on go, which leaves about a third of the volume
    // holding file data.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 3 == 1)
            del(names[i]);
        else
            kept.push_back(names[i]);
    }
    return kept;
}

// `name` is both the file system name expected in the map and the suffix of the test name, so it
// must stay alphanumeric for GoogleTest. `bits` goes to mkfs.vfat -F.
struct FatCase {
    const char* name;
    int bits;
    std::uint64_t mib;
};

class FatMap : public ::testing::TestWithParam<FatCase> {};

// Two checks complement each other: the total from fsck.fat catches clusters marked too many or
// too few, and the chains from mshowfat catch a right total made of the wrong clusters.
TEST_P(FatMap, MatchesFsckAndEveryFilesClusters) {
    if (!have("mkfs.vfat") || !have("mcopy") || !have("fsck.fat"))
        GTEST_SKIP() << "dosfstools/mtools fehlen";
    const FatCase c = GetParam();
    test::TempDir dir;
    const std::string img = dir.path() + "/fat.img";
    const std::uint64_t size = c.mib << 20;
    run_tool("truncate -s " + std::to_string(size) + " " + img);
    run_tool("mkfs.vfat -F " + std::to_string(c.bits) + " " + img);
    const auto kept = fill_half(
        dir, size,
        [&](const std::string& local, const std::string& name) {
            run_tool("mcopy -i " + img + " " + local + " ::" + name);
        },
        [&](const std::string& name) { run_tool("mdel -i " + img + " ::" + name); });

    const UsedMapResult r = map_of(img);
    ASSERT_TRUE(r.map) << r.reason;
    EXPECT_EQ(r.map->fs, c.name);
    const std::string fsck = run_tool("fsck.fat -n -v " + img);
    const std::uint64_t data = number_after(fsck, R"(Data area starts at byte (\d+))");
    const std::uint64_t cluster = number_after(fsck, R"((\d+) bytes per cluster)");
    const std::uint64_t used = number_after(fsck, R"((\d+)/\d+ clusters)");
    const std::uint64_t total = number_after(fsck, R"(\d+/(\d+) clusters)");
    EXPECT_TRUE(covered(*r.map, 0, data)) << "boot sector, FATs and root folder are copied whole";
    // The window ends after the last whole cluster, since bytes behind it belong to no cluster and
    // would spoil the exact comparison.
    EXPECT_EQ(mapped_in(*r.map, data, data + total * cluster), used * cluster);
    // A loose bound: roughly a third of the volume is still in use, so a map that simply marks
    // everything fails here.
    EXPECT_LT(r.map->used_bytes(), size * 3 / 4) << "the deleted files' clusters are free";
    for (const std::string& name : kept) {
        const std::string chains = run_tool("mshowfat -i " + img + " ::" + name);
        // mshowfat prints a run as <5-7> and a single cluster as <5>; in the second form group 2
        // is unmatched and the run ends where it starts.
        const std::regex run_re(R"(<(\d+)(?:-(\d+))?>)");
        int runs = 0;
        for (std::sregex_iterator it(chains.begin(), chains.end(), run_re), end; it != end; ++it) {
            const std::uint64_t a = std::stoull((*it)[1]);
            const std::uint64_t b = (*it)[2].matched ? std::stoull((*it)[2]) : a;
            // FAT numbers its data clusters from 2, and b is inclusive while `covered` wants an
            // exclusive end. With 2048-byte clusters, <5-7> becomes data + 6144 up to data +
            // 12288, which is three clusters.
            EXPECT_TRUE(covered(*r.map, data + (a - 2) * cluster, data + (b - 1) * cluster))
                << name << " clusters " << a << "-" << b;
            ++runs;
        }
        // Without this, output in which the pattern finds nothing would pass with no cluster
        // checked.
        EXPECT_GT(runs, 0) << chains;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FatMap,
                         ::testing::Values(FatCase{"FAT12", 12, 4}, FatCase{"FAT16", 16, 48},
                                           FatCase{"FAT32", 32, 96}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ExtMap, EqualsTheComplementOfDumpe2fsFreeBlocks) {
    if (!have("mkfs.ext4") || !have("debugfs") || !have("dumpe2fs"))
        GTEST_SKIP() << "e2fsprogs fehlen";
    for (const std::uint64_t block : {1024u, 4096u}) {
        test::TempDir dir;
        const std::string img = dir.path() + "/ext.img";
        const std::uint64_t size = 64 << 20;
        run_tool("truncate -s " + std::to_string(size) + " " + img);
        run_tool("mkfs.ext4 -q -F -b " + std::to_string(block) + " " + img);
        fill_half(
            dir, size,
            [&](const std::string& local, const std::string& name) {
                run_tool("debugfs -w -R 'write " + local + " " + name + "' " + img);
            },
            [&](const std::string& name) { run_tool("debugfs -w -R 'rm " + name + "' " + img); });

        const UsedMapResult r = map_of(img);
        ASSERT_TRUE(r.map) << r.reason;
        EXPECT_EQ(r.map->fs, "ext4");
        // The oracle: used = everything dumpe2fs does not list as free
        // (block 0 in front of the first group with 1 KiB blocks included).
        std::vector<bool> free(size / block, false);
        const std::string dump = run_tool("dumpe2fs " + img);
        // The line break and two blanks pick the indented lists of the block groups. The
        // superblock summary has an unindented "Free blocks:" line whose total would otherwise be
        // taken for a block number.
        const std::regex line(R"(\n  Free blocks: ([^\n]*))");
        for (std::sregex_iterator it(dump.begin(), dump.end(), line), end; it != end; ++it) {
            // The list needs a named string because the inner iterator keeps pointing into it. A
            // group without free blocks gives an empty list and no items.
            const std::string list = (*it)[1];
            const std::regex item(R"((\d+)(?:-(\d+))?)");
            for (std::sregex_iterator jt(list.begin(), list.end(), item); jt != end; ++jt) {
                const std::uint64_t a = std::stoull((*jt)[1]);
                const std::uint64_t b = (*jt)[2].matched ? std::stoull((*jt)[2]) : a;
                for (std::uint64_t i = a; i <= b; ++i) free[i] = true;
            }
        }
        std::uint64_t wrong = 0, free_count = 0;
        for (std::uint64_t i = 0; i < free.size(); ++i) {
            free_count += free[i];
            const bool mapped = covered(*r.map, i * block, (i + 1) * block);
            // A block is wrong if it is both mapped and free, or neither. The second half catches
            // a free block that is mapped in part: `covered` says false for it, which alone would
            // look right.
            if (mapped == free[i] || (!mapped && mapped_in(*r.map, i * block, (i + 1) * block)))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "block size " << block;
        // Guards the oracle itself: if no free list were parsed, a map marking everything used
        // would show zero wrong blocks.
        EXPECT_GT(free_count, free.size() / 3) << "block size " << block;
    }
}

TEST(NtfsMap, FreeBytesMatchNtfsclusterAndBackupBootIsKept) {
    if (!have("mkntfs") || !have("ntfscp") || !have("ntfscluster")) GTEST_SKIP() << "ntfs-3g fehlt";
    test::TempDir dir;
    const std::string img = dir.path() + "/ntfs.img";
    const std::uint64_t size = 64 << 20;
    run_tool("truncate -s " + std::to_string(size) + " " + img);
    run_tool("mkntfs -F -q -f " + img);
    for (unsigned i = 0; i < 12; ++i) {
        const std::string local = dir.path() + "/src" + std::to_string(i);
        test::write_random_file(local, (200 + i * 50) * 1024, i);
        run_tool("ntfscp -q " + img + " " + local + " F" + std::to_string(i));
    }
    const UsedMapResult r = map_of(img);
    ASSERT_TRUE(r.map) << r.reason;
    EXPECT_EQ(r.map->fs, "NTFS");
    const std::string info = run_tool("ntfscluster -i " + img);
    const std::uint64_t volume = number_after(info, R"(bytes per volume\s*:\s*(\d+))");
    const std::uint64_t free_bytes = number_after(info, R"(bytes of free space\s*:\s*(\d+))");
    // Whatever the map leaves out of the volume must equal the free space to the byte, so the file
    // system's own metadata has to be mapped too.
    EXPECT_EQ(volume - mapped_in(*r.map, 0, volume), free_bytes);
    // Checked apart from the sum above, which stops at the volume size ntfscluster reports and
    // need not reach the end of the image.
    EXPECT_TRUE(covered(*r.map, size - 512, size)) << "the backup boot sector";
}

// Volumes whose map cannot be trusted: no map, a German reason.
TEST(UsedMapRefusal, EncryptedDirtyDamagedAndUnknownGetNoMap) {
    if (!have("mkntfs") || !have("ntfsfix") || !have("mkfs.vfat"))
        GTEST_SKIP() << "ntfs-3g/dosfstools fehlen";
    test::TempDir dir;
    const std::string ntfs = dir.path() + "/dirty.img";
    run_tool("truncate -s 32M " + ntfs + " && mkntfs -F -q -f " + ntfs);
    run_tool("ntfsfix " + ntfs);  // schedules a check: sets the dirty flag
    const std::string bitlocker = dir.path() + "/fve.img";
    // The signature replaces the eight bytes at offset 3 of an otherwise intact FAT32 boot sector,
    // so it must be noticed before the volume is taken for FAT. conv=notrunc keeps dd from cutting
    // the image off behind the written bytes, and `--` keeps printf from reading the leading dash
    // as an option.
    run_tool("truncate -s 32M " + bitlocker + " && mkfs.vfat -F 32 " + bitlocker +
             " && printf -- '-FVE-FS-' | dd of=" + bitlocker + " bs=1 seek=3 conv=notrunc");
    const std::string damaged = dir.path() + "/badfat.img";
    // Zeroes the two bytes at offset 11, the sector size in a FAT boot sector; 0 is no possible
    // size.
    run_tool("truncate -s 32M " + damaged + " && mkfs.vfat -F 32 " + damaged +
             " && printf '\\000\\000' | dd of=" + damaged + " bs=1 seek=11 conv=notrunc");
    const std::string zeros = dir.path() + "/zeros.img";
    run_tool("truncate -s 32M " + zeros);
    const struct {
        std::string image;
        const char* reason;
    } cases[] = {{ntfs, "dirty"},
                 {bitlocker, "BitLocker"},
                 {damaged, "beschädigt"},
                 {zeros, "kein bekanntes Dateisystem"}};
    for (const auto& c : cases) {
        const UsedMapResult r = map_of(c.image);
        EXPECT_FALSE(r.map) << c.image;
        // Looks for a fragment, so the rest of the message can be reworded freely.
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.image << ": " << r.reason;
    }
}

}  // namespace
}  // namespace velmora
