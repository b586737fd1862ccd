// The mount and swap tables as the kernel writes them.
#include "platform/linux/mount_table.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Feeds literal text in the kernel's format to unescape_mount_text, parse_mountinfo and
// parse_swaps and compares the records they return, so the machine's own tables play no part. The
// escape rule is pinned first, by itself: a backslash counts only with three octal digits after
// it, so \040 becomes a blank while \08y stays as written. The two table parsers then have to
// apply the same decoding to their path fields. The tests share no state.
TEST(MountTable, UndoesTheKernelsEscapes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(/media/usb\040stick)", "/media/usb stick"},
        {R"(/a\011b\012c\134d)", "/a\tb\nc\\d"},
        {R"(/tail\04)", R"(/tail\04)"},  // cut short: kept
        {R"(/x\08y)", R"(/x\08y)"},      // not octal: kept
        {R"(\\)", R"(\\)"},
        {"/plain", "/plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(unescape_mount_text(c.in), c.out) << c.in;
}

TEST(MountTable, ParsesMountinfoLines) {
    // Eight lines go in and five records come out, in input order. A line without the fields, one
    // whose device number is not numeric and one without the dash are each dropped, and the parse
    // goes on after them.
    const auto mounts = parse_mountinfo(
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
        // optional fields before the dash
        "40 28 8:17 / /media/usb\\040stick rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw\n"
        // read-only by the mount, and by the file system only
        "41 28 8:18 / /mnt/ro ro,relatime - ext4 /dev/sdb2 rw\n"
        "42 28 8:19 / /mnt/sro rw,relatime - ext4 /dev/sdb3 ro,errors=remount-ro\n"
        "43 28 0:45 / / rw - overlay overlay rw,lowerdir=/run/lower,upperdir=/run/up\n"
        "garbage line\n"
        "44 28 x:1 / /bad rw - ext4 /dev/sdz rw\n"
        "45 28 8:20 / /nodash rw ext4 /dev/sdb4 rw\n");
    ASSERT_EQ(mounts.size(), 5u);
    EXPECT_EQ(mounts[0].dev, (DevNumber{254, 0}));
    EXPECT_EQ(mounts[0].mount_point, "/");
    EXPECT_EQ(mounts[0].fstype, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_FALSE(mounts[0].read_only);
    EXPECT_EQ(mounts[1].mount_point, "/media/usb stick");
    EXPECT_EQ(mounts[1].fstype, "vfat");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_TRUE(mounts[2].read_only);
    EXPECT_TRUE(mounts[3].read_only);
    EXPECT_EQ(mounts[4].super_options, "rw,lowerdir=/run/lower,upperdir=/run/up");
}

TEST(MountTable, ParsesTheSwapTable) {
    const auto swaps = parse_swaps(
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/dev/sdc3                               partition\t8388604\t\t0\t\t-2\n"
        "/swap\\040file                           file\t\t1048572\t\t0\t\t-3\n"
        "\n");
    // The heading and the blank last line give no entry.
    ASSERT_EQ(swaps.size(), 2u);
    EXPECT_EQ(swaps[0].path, "/dev/sdc3");
    EXPECT_FALSE(swaps[0].is_file);
    EXPECT_EQ(swaps[1].path, "/swap file");
    EXPECT_TRUE(swaps[1].is_file);
    // The swap table has no device number column, so dev is still empty after parsing.
    EXPECT_FALSE(swaps[0].dev);
}

}  // namespace
}  // namespace velmora
