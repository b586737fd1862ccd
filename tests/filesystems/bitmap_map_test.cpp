// Maps from a reported cluster bitmap, for FAT32, NTFS and exFAT images made
// and filled by the file systems' tools: the layout read from the boot
// sector must be the one the tools state, the map built from the tools'
// bitmap must equal the map our own readers take from the metadata, and a
// bitmap that does not fit, or a dirty NTFS, gives none.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "common/fs_tool_bitmaps.h"
#include "common/random_file.h"
#include "common/temp_dir.h"
#include "filesystems/bitmap_map.h"
#include "filesystems/used_map.h"
#include "os/block_device.h"

namespace velmora {
namespace {

using test::run_tool;

// Packs the tools' one-flag-per-cluster list into bits, lowest bit first: cluster 10 sets bit 2 of
// byte 1. The byte count is rounded up, so 9 clusters take 2 bytes, and the bits left over in the
// last byte stay zero.
VolumeBitmap reported(const test::ToolBitmap& t) {
    VolumeBitmap bm;
    bm.clusters = t.clusters;
    bm.bits.assign((t.clusters + 7) / 8, 0);
    for (std::uint64_t n = 0; n < t.clusters; ++n)
        if (t.used[n]) bm.bits[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
    return bm;
}

struct Image {
    std::string path;
    // Size of the image file in bytes. The file system starts at byte 0 with no partition table
    // before it, so this is the size of the volume too.
    std::uint64_t size = 0;
    test::ToolBitmap tool;
};

// FAT32 with files, a folder and every third file deleted again.
Image fat32(const test::TempDir& dir) {
    Image im{dir.path() + "/fat.img", 48 << 20, {}};
    run_tool("truncate -s " + std::to_string(im.size) + " " + im.path + " && mkfs.vfat -F 32 " +
             im.path + " && mmd -i " + im.path + " ::SUB");
    // The sizes run from 50 to 717 KiB, and files with an odd number go into the folder. The
    // deletion loop has to use the same rule to find them again.
    for (unsigned i = 0; i < 30; ++i) {
        const std::string local = dir.path() + "/f" + std::to_string(i);
        test::write_random_file(local, (50 + i * 23) * 1024, i);
        run_tool("mcopy -i " + im.path + " " + local + " ::" + (i % 2 ? "SUB/" : "") + "F" +
                 std::to_string(i));
    }
    // Removes numbers 1, 4, 7 up to 28, ten files in all, which leaves free gaps between used
    // clusters instead of one run of used space.
    for (unsigned i = 1; i < 30; i += 3)
        run_tool("mdel -i " + im.path + " ::" + (i % 2 ? "SUB/" : "") + "F" + std::to_string(i));
    // Taken last, after all changes to the image; an earlier reading would no longer match the
    // allocation on it.
    im.tool = test::fat_tool_bitmap(im.path);
    return im;
}

Image ntfs(const test::TempDir& dir) {
    Image im{dir.path() + "/ntfs.img", 40 << 20, {}};
    // -F is needed because the target is a plain file and not a block device, which mkntfs would
    // otherwise refuse.
    run_tool("truncate -s " + std::to_string(im.size) + " " + im.path + " && mkntfs -F -q -f " +
             im.path);
    for (unsigned i = 0; i < 10; ++i) {
        const std::string local = dir.path() + "/n" + std::to_string(i);
        test::write_random_file(local, (100 + i * 70) * 1024, i);
        run_tool("ntfscp -q " + im.path + " " + local + " N" + std::to_string(i));
    }
    im.tool = test::ntfs_tool_bitmap(im.path);
    return im;
}

// exFAT as mkfs leaves it: its allocation bitmap, up-case table and root folder.
Image exfat(const test::TempDir& dir) {
    Image im{dir.path() + "/exfat.img", 40 << 20, {}};
    run_tool("truncate -s " + std::to_string(im.size) + " " + im.path + " && mkfs.exfat " +
             im.path);
    im.tool = test::exfat_tool_bitmap(im.path);
    return im;
}

// The buffer starts as zeros and the read is not checked, so a missing or short image gives zeros
// instead of an error here.
std::vector<unsigned char> boot_of(const std::string& img) {
    std::vector<unsigned char> b(4096);
    std::ifstream(img, std::ios::binary).read(reinterpret_cast<char*>(b.data()), 4096);
    return b;
}

// Without a source the map can come only from our own metadata readers, which is how the tests get
// the second opinion to compare with.
UsedMapResult map_with(const std::string& img, const BitmapSource& source = {}) {
    DevicePtr dev = BlockDevice::open(img, DeviceOptions{});
    return read_used_map(*dev, 0, dev->size(), source);
}

TEST(BitmapMap, LayoutAndMapAgreeWithTheToolsAndWithOurOwnReaders) {
    if (!test::have_tool("mkfs.vfat") || !test::have_tool("mshowfat") ||
        !test::have_tool("mkntfs") || !test::have_tool("ntfscat") ||
        !test::have_tool("mkfs.exfat") || !test::have_tool("dump.exfat"))
        GTEST_SKIP() << "dosfstools/mtools/ntfs-3g/exfatprogs fehlen";
    test::TempDir dir;
    const struct {
        const char* fs;
        Image image;
        bool own_reader;  // our metadata readers understand it too
    } cases[] = {
        {"FAT32", fat32(dir), true}, {"NTFS", ntfs(dir), true}, {"exFAT", exfat(dir), false}};
    for (const auto& c : cases) {
        const test::ToolBitmap& t = c.image.tool;
        ASSERT_GT(t.clusters, 0u) << c.fs;
        // Tests the reference itself first: used and free clusters, as the tools state them, must
        // add up to the total.
        EXPECT_EQ(t.clusters - t.used_count(), t.free_clusters) << c.fs << ": the tools disagree";

        std::string why;
        const auto layout = cluster_layout(boot_of(c.image.path), c.image.size, why);
        ASSERT_TRUE(layout) << c.fs << ": " << why;
        EXPECT_EQ(layout->fs, c.fs);
        EXPECT_EQ(layout->cluster_bytes, t.cluster_bytes) << c.fs;
        EXPECT_EQ(layout->lcn0, t.lcn0) << c.fs;
        EXPECT_EQ(layout->clusters, t.clusters) << c.fs;

        const UsedMapResult r = map_with(c.image.path, [&] { return reported(t); });
        ASSERT_TRUE(r.map) << c.fs << ": " << r.reason;
        EXPECT_TRUE(r.map->reported) << c.fs;
        // The bytes before the first cluster and those after the last have no bit in the bitmap,
        // so the map must count them as used. For example, 100 clusters of 4096 bytes from offset
        // 0 in an image of 410000 bytes leave a tail of 400.
        const std::uint64_t tail = c.image.size - (t.lcn0 + t.clusters * t.cluster_bytes);
        EXPECT_EQ(r.map->used_bytes(), t.lcn0 + t.used_count() * t.cluster_bytes + tail) << c.fs;
        // Guards against a map that simply calls everything used, which would lose no data but
        // make the map pointless.
        EXPECT_LT(r.map->used_bytes(), c.image.size * 3 / 4) << c.fs << ": free space left out";
        const UsedMapResult own = map_with(c.image.path);
        if (c.own_reader) {
            ASSERT_TRUE(own.map) << c.fs << ": " << own.reason;
            // Compares the ranges themselves, not just their sum, so a map with the right amount
            // in the wrong place fails.
            EXPECT_EQ(r.map->used, own.map->used) << c.fs;
        } else {
            EXPECT_FALSE(own.map) << c.fs << ": only the reported bitmap maps it";
        }
    }
}

TEST(BitmapMap, ABitmapThatDoesNotFitOrADirtyNtfsGivesNoMap) {
    if (!test::have_tool("mkntfs") || !test::have_tool("ntfscat") || !test::have_tool("mkfs.vfat"))
        GTEST_SKIP() << "ntfs-3g/dosfstools fehlen";
    test::TempDir dir;
    const Image n = ntfs(dir);
    VolumeBitmap shorter = reported(n.tool);
    // Lowers the cluster count alone and leaves the bits as they are; the disagreement with the
    // boot sector is enough to refuse the bitmap.
    shorter.clusters -= 8;
    VolumeBitmap dirty = reported(n.tool);
    dirty.dirty = true;
    const std::string fve = dir.path() + "/fve.img";
    // Puts BitLocker's signature over the OEM name at byte 3 of the boot sector. conv=notrunc
    // keeps the rest of the image, and the -- stops printf from taking the leading dash as an
    // option. The bitmap still fits, so only the signature can be the reason for refusing.
    run_tool("cp " + n.path + " " + fve + " && printf -- '-FVE-FS-' | dd of=" + fve +
             " bs=1 seek=3 conv=notrunc");
    const struct {
        std::string image;
        VolumeBitmap bitmap;
        const char* reason;
    } cases[] = {{n.path, shorter, "passt nicht zum Startsektor"},
                 {n.path, dirty, "dirty"},
                 {fve, reported(n.tool), "BitLocker"}};
    for (const auto& c : cases) {
        const UsedMapResult r = map_with(c.image, [&] { return c.bitmap; });
        EXPECT_FALSE(r.map) << c.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    }
    // FAT keeps no log a crash could leave owing: its dirty flag changes nothing.
    const std::string fat = dir.path() + "/f.img";
    run_tool("truncate -s 40M " + fat + " && mkfs.vfat -F 32 " + fat);
    VolumeBitmap fat_dirty = reported(test::fat_tool_bitmap(fat));
    fat_dirty.dirty = true;
    EXPECT_TRUE(map_with(fat, [&] { return fat_dirty; }).map);
    // No answer from the driver: our own readers decide.
    const UsedMapResult own = map_with(n.path, [] { return std::optional<VolumeBitmap>(); });
    ASSERT_TRUE(own.map);
    EXPECT_FALSE(own.map->reported);
}

}  // namespace
}  // namespace velmora
