// lsblk's JSON reply: the tree flattened, members of every form its versions
// write, and replies that are not understood.
#include "platform/linux/lsblk_reply.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Cut down from this machine's lsblk 2.38 on a 4096-byte loop device with one
// GPT partition, attached without udev: table and file-system members null.
constexpr const char* kLoopReply = R"({
   "blockdevices": [
      {"alignment": 0, "fsroots": [null], "fstype": null, "kname": "loop0", "label": null,
       "log-sec": 4096, "maj:min": "7:0", "model": null, "name": "loop0", "partuuid": null,
       "path": "/dev/loop0", "phy-sec": 4096, "pkname": null, "pttype": null, "ptuuid": null,
       "rm": false, "ro": false, "rota": true, "serial": null, "size": 67108864, "start": null,
       "mountpoint": null, "mountpoints": [null], "tran": null, "type": "loop", "uuid": null,
       "vendor": null, "wwn": null,
       "children": [
          {"kname": "loop0p1", "log-sec": 4096, "maj:min": "259:0", "name": "loop0p1",
           "path": "/dev/loop0p1", "pkname": "loop0", "rm": false, "ro": false, "rota": true,
           "size": 20971520, "start": 2048, "mountpoints": [null], "type": "part"}
       ]}
   ]})";

TEST(LsblkReply, FlattensTheTreeOfARealReply) {
    const auto devices = parse_lsblk_reply(kLoopReply);
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 2u);
    const auto& disk = (*devices)[0];
    EXPECT_EQ(disk.name, "loop0");
    EXPECT_EQ(disk.path, "/dev/loop0");
    EXPECT_EQ(disk.type, "loop");
    EXPECT_EQ(disk.parent, "");
    EXPECT_EQ(disk.dev, (DevNumber{7, 0}));
    EXPECT_EQ(disk.size, 67108864u);
    EXPECT_EQ(disk.logical_sector, 4096u);
    EXPECT_EQ(disk.rotational, true);
    EXPECT_EQ(disk.removable, false);
    EXPECT_FALSE(disk.start);
    EXPECT_TRUE(disk.mount_points.empty());
    EXPECT_EQ(disk.pttype, "");
    const auto& part = (*devices)[1];
    EXPECT_EQ(part.name, "loop0p1");
    EXPECT_EQ(part.parent, "loop0");
    EXPECT_EQ(part.dev, (DevNumber{259, 0}));
    EXPECT_EQ(part.start, 2048u);
    EXPECT_EQ(part.size, 20971520u);
}

// Older lsblk writes numbers and flags as strings, has only "mountpoint",
// no "kname"/"path"/"pkname" and pads its texts.
TEST(LsblkReply, ReadsTheFormsOfOlderVersions) {
    const auto devices = parse_lsblk_reply(R"({"blockdevices": [
        {"name": "sda", "maj:min": "8:0", "size": "500107862016", "rota": "0", "rm": "1",
         "ro": "0", "log-sec": "512", "model": "Samsung SSD 870 EVO 500GB ", "tran": "sata",
         "serial": " S5Y1NX0R123456 ", "type": "disk", "mountpoint": null,
         "children": [
            {"name": "sda1", "maj:min": "8:1", "size": "536870912", "start": "2048",
             "type": "part", "fstype": "vfat", "label": "EFI", "mountpoint": "/boot/efi"}]}]})");
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 2u);
    const auto& sda = (*devices)[0];
    EXPECT_EQ(sda.path, "/dev/sda");
    EXPECT_EQ(sda.size, 500107862016u);
    EXPECT_EQ(sda.rotational, false);
    EXPECT_EQ(sda.removable, true);
    EXPECT_EQ(sda.logical_sector, 512u);
    EXPECT_EQ(sda.model, "Samsung SSD 870 EVO 500GB");
    EXPECT_EQ(sda.serial, "S5Y1NX0R123456");
    const auto& sda1 = (*devices)[1];
    EXPECT_EQ(sda1.parent, "sda");  // from the tree
    EXPECT_EQ(sda1.start, 2048u);
    EXPECT_EQ(sda1.fstype, "vfat");
    EXPECT_EQ(sda1.mount_points, std::vector<std::string>{"/boot/efi"});
}

// A logical volume over two disks is a child of both; it is listed once.
// Members of the wrong type read as absent.
TEST(LsblkReply, ListsADeviceUnderTwoParentsOnce) {
    const auto devices = parse_lsblk_reply(R"({"blockdevices": [
        {"kname": "sdb", "type": "disk", "size": -5, "rota": 2, "ro": "yes",
         "children": [{"kname": "dm-0", "type": "lvm", "mountpoints": ["/data", null, "/data"]}]},
        {"kname": "sdc", "type": "disk",
         "children": [{"kname": "dm-0", "type": "lvm", "mountpoints": ["/data"]}]}]})");
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 3u);
    EXPECT_EQ((*devices)[0].name, "sdb");
    EXPECT_FALSE((*devices)[0].size);
    EXPECT_FALSE((*devices)[0].rotational);
    EXPECT_FALSE((*devices)[0].read_only);
    EXPECT_EQ((*devices)[1].name, "dm-0");
    EXPECT_EQ((*devices)[1].parent, "sdb");
    EXPECT_EQ((*devices)[1].mount_points, std::vector<std::string>{"/data"});
    EXPECT_EQ((*devices)[2].name, "sdc");
}

TEST(LsblkReply, RefusesWhatIsNoReply) {
    for (const char* text : {"", "not json", "[]", R"({"blockdevices": {}})", R"({"x": []})"})
        EXPECT_FALSE(parse_lsblk_reply(text)) << text;
    const auto empty = parse_lsblk_reply(R"({"blockdevices": []})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace velmora
