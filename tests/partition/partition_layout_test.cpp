// The partition layout read from tables that Debian's sfdisk wrote (4096-byte
// sectors are covered on real loop devices, tests/blockdev).
#include "partition/partition_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "os/block_device.h"

namespace velmora {
namespace {

// Asks the shell, where status 0 means the tool was found. On Windows the answer is false, so the
// tests skip. The name goes into the command unquoted and must be a plain word.
bool have(const char* tool) {
#ifdef _WIN32
    (void)tool;
    return false;
#else
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

// An image of `mib` MiB partitioned by `sfdisk` from `script`.
std::string make_image(test::TempDir& dir, int mib, const std::string& script) {
    const std::string image = dir.file("disk.img");
    std::ofstream(image, std::ios::binary).close();
    std::system(("truncate -s " + std::to_string(mib) + "M " + image).c_str());
    // The shell's printf turns each \n in the script into a line break, so a script must not
    // contain single quotes or stray percent signs. The check below is an EXPECT because ASSERT
    // macros need a function returning void.
    const std::string cmd = "printf '" + script + "' | sfdisk -q " + image + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return image;
}

// The sector size is passed in because an image file has none of its own to report.
std::vector<PartitionSpan> layout_of(const std::string& image, std::uint32_t sector) {
    DevicePtr dev = BlockDevice::open(image, DeviceOptions{}, sector);
    return read_partition_layout(*dev);
}

TEST(PartitionLayout, FollowsGptAndMbrTablesAsSfdiskWroteThem) {
    if (!have("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
    // Each wanted span is number, byte offset and byte length. The extended container counts as
    // 1024 bytes, not its 16384 sectors, and logical partitions are numbered from 5 even though
    // slots 3 and 4 are empty.
    const struct {
        const char* name;
        int sector;
        const char* script;
        std::vector<PartitionSpan> want;
    } cases[] = {
        {"gpt 512",
         512,
         "label: gpt\\nstart=2048,size=4096\\nstart=8192,size=8192\\n",
         {{1, 2048 * 512ull, 4096 * 512ull}, {2, 8192 * 512ull, 8192 * 512ull}}},
        // Primary, extended with two logical ones: numbered 1, 2 (the container), 5, 6.
        {"mbr logical",
         512,
         "label: dos\\nstart=2048,size=4096\\nstart=8192,size=16384,type=5\\n"
         "start=10240,size=2048\\nstart=14336,size=4096\\n",
         {{1, 2048 * 512ull, 4096 * 512ull},
          {2, 8192 * 512ull, 1024},
          {5, 10240 * 512ull, 2048 * 512ull},
          {6, 14336 * 512ull, 4096 * 512ull}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string image = make_image(dir, 16, c.script);
        EXPECT_EQ(layout_of(image, static_cast<std::uint32_t>(c.sector)), c.want) << c.name;
    }
}

TEST(PartitionLayout, ABlankDiskAndADamagedPrimaryGpt) {
    if (!have("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
    test::TempDir dir;
    const std::string image = make_image(dir, 16, "label: gpt\\nstart=2048,size=4096\\n");
    // Primary header broken: the backup at the disk's end still tells the layout.
    {
        // Opening for both reading and writing keeps the existing contents; plain output mode
        // would truncate the image. The enclosing block closes the file, so the bytes are flushed
        // before the layout is read.
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 512 is LBA 1, and the eight bytes written there replace the header's signature.
        f.seekp(512);
        f.write("XXXXXXXX", 8);
    }
    EXPECT_EQ(layout_of(image, 512),
              (std::vector<PartitionSpan>{{1, 2048 * 512ull, 4096 * 512ull}}));
    test::TempDir blank_dir;
    const std::string blank = blank_dir.file("blank.img");
    // truncate creates a file of zeros, with neither a boot signature nor a GPT header. That must
    // give an empty layout and not an error.
    std::system(("truncate -s 4M " + blank).c_str());
    EXPECT_TRUE(layout_of(blank, 512).empty());
}

}  // namespace
}  // namespace velmora
