// How Linux drives are named and described, and which devices count as drives.
#include "platform/linux/drive_texts.h"

#include <gtest/gtest.h>

#include "platform/linux/device_filter.h"
#include "platform/linux/linux_drives.h"

namespace velmora {
namespace {

TEST(DriveTexts, FriendlyNames) {
    // The model comes before the vendor, with outer blanks cut and inner runs reduced to one. A
    // loop device is named by the last part of its backing file's path, without the " (deleted)"
    // mark. A vendor that is only a hex number is passed over, so vda keeps its kernel name.
    const struct {
        const char *name, *model, *vendor, *file, *want;
    } cases[] = {
        {"sdb", "  Samsung SSD 870   EVO 500GB ", "ATA     ", "", "Samsung SSD 870 EVO 500GB"},
        {"sdc", "", " Generic ", "", "Generic"},
        {"loop3", "", "", "/tmp/stand/source 512.img", "Loop source 512.img"},
        {"loop4", "", "", "/tmp/gone.img (deleted)", "Loop gone.img"},
        {"loop5", "", "", "", "loop5"},
        {"vda", "", "0x1af4", "", "vda"},  // as lsblk reports a virtio disk
    };
    for (const auto& c : cases)
        EXPECT_EQ(drive_friendly_name(c.name, c.model, c.vendor, c.file), c.want) << c.name;
}

TEST(DriveTexts, BusAndMedia) {
    const struct {
        const char *name, *tran;
        // Empty when the rotational flag is unknown, which gives "Unspecified" as for sde.
        std::optional<bool> rota;
        const char *bus, *media;
    } cases[] = {
        {"sda", "sata", false, "SATA", "SSD"},
        {"sdb", "sata", true, "SATA", "HDD"},
        {"nvme0n1", "nvme", false, "NVMe", "SSD"},
        {"nvme1n1", "", false, "NVMe", "SSD"},  // no transport: the name tells
        {"sdc", "usb", true, "USB", "HDD"},
        {"sdd", "SAS", false, "SAS", "SSD"},
        {"sde", "ata", std::nullopt, "ATA", "Unspecified"},
        {"vda", "virtio", true, "VirtIO", "Unspecified"},
        {"vdb", "", true, "VirtIO", "Unspecified"},
        {"mmcblk0", "mmc", false, "MMC", "SSD"},
        {"loop3", "loop", true, "Loop", "Unspecified"},
        {"loop4", "", true, "Loop", "Unspecified"},
        {"sdf", "none", true, "", "HDD"},
        {"sdg", "spi", false, "spi", "SSD"},  // unknown: as lsblk says it
        {"sdh", "", false, "", "SSD"},
    };
    for (const auto& c : cases) {
        // The media depends on the bus found here, not on the flag alone: sdb and vda both report
        // rotational, but SATA makes it "HDD" while VirtIO and Loop make it "Unspecified".
        const std::string bus = drive_bus(c.name, c.tran);
        EXPECT_EQ(bus, c.bus) << c.name;
        EXPECT_EQ(drive_media(bus, c.rota), c.media) << c.name;
    }
}

TEST(DriveTexts, Identity) {
    // The serial is trimmed, and the wwn- link is passed over although it comes first in the list,
    // since a more telling link is there.
    EXPECT_EQ(
        drive_identity("0x5002538e40a0b1c2", " S5Y1NX0R123456 ", "Samsung SSD 870 EVO",
                       {"wwn-0x5002538e40a0b1c2", "ata-Samsung_SSD_870_EVO_S5Y1NX0R123456"}, ""),
        "wwn=0x5002538e40a0b1c2;serial=S5Y1NX0R123456;model=Samsung SSD 870 EVO;"
        "by-id=ata-Samsung_SSD_870_EVO_S5Y1NX0R123456");
    // With no other link to choose, the wwn- one is used, and it is enough to make the model part
    // of an identity.
    EXPECT_EQ(drive_identity("", "", "QEMU HARDDISK", {"wwn-0x1"}, ""),
              "model=QEMU HARDDISK;by-id=wwn-0x1");
    // A model alone is no identity; a loop device is its file.
    EXPECT_EQ(drive_identity("", "", "QEMU HARDDISK", {}, ""), "");
    EXPECT_EQ(drive_identity("", "", "", {}, "/tmp/a.img"), "loop=/tmp/a.img");
}

TEST(DriveTexts, WhichDevicesAreDrives) {
    // A default filter restricts nothing, yet loop devices still do not count as drives under it;
    // they have to be named.
    const DeviceFilter none;
    const DeviceFilter loops = parse_device_filter("/dev/loop3");
    // The type alone does not decide: mmcblk0boot0, zram0 and nbd0 all report "disk" and are
    // refused by name. Letters must follow "sd", so sdaa counts and sd1 does not. The last column
    // shows that sda remains a drive under a filter naming only loop3, so this check does not do
    // the hiding.
    const struct {
        const char *name, *type;
        bool drive, drive_with_loops_named;
    } cases[] = {
        {"sda", "disk", true, true},
        {"sdaa", "disk", true, true},
        {"nvme0n1", "disk", true, true},
        {"nvme10n2", "disk", true, true},
        {"nvme0n1p1", "part", false, false},
        {"mmcblk0", "disk", true, true},
        {"mmcblk0boot0", "disk", false, false},
        {"mmcblk0rpmb", "disk", false, false},
        {"vda", "disk", true, true},
        {"xvdb", "disk", true, true},
        {"hda", "disk", true, true},
        {"zram0", "disk", false, false},
        {"ram0", "disk", false, false},
        {"sr0", "rom", false, false},
        {"md0", "raid1", false, false},
        {"dm-0", "lvm", false, false},
        {"nbd0", "disk", false, false},
        {"sd1", "disk", false, false},
        {"loop3", "loop", false, true},
        {"loop4", "loop", false, false},
    };
    for (const auto& c : cases) {
        LsblkDevice d;
        d.name = c.name;
        // The filter compares full paths, so loop3 would not match its entry without this one.
        d.path = std::string("/dev/") + c.name;
        d.type = c.type;
        EXPECT_EQ(is_linux_drive(d, none), c.drive) << c.name;
        EXPECT_EQ(is_linux_drive(d, loops), c.drive_with_loops_named) << c.name;
    }
}

TEST(DriveTexts, ReadsTheDevicesVariable) {
    // Unset, empty and blank all mean that no restriction was asked for.
    EXPECT_FALSE(parse_device_filter(std::nullopt).restricts);
    EXPECT_FALSE(parse_device_filter("").restricts);
    EXPECT_FALSE(parse_device_filter("  ").restricts);
    // Blanks around an entry are cut, a bare name gets /dev/ in front, and the empty item between
    // the two commas is dropped, which leaves three entries.
    const auto f = parse_device_filter(" /dev/loop3 ,loop4,,/dev/disk/by-id/usb-x ");
    EXPECT_TRUE(f.restricts);
    EXPECT_EQ(f.entries,
              (std::set<std::string>{"/dev/loop3", "/dev/loop4", "/dev/disk/by-id/usb-x"}));
    EXPECT_TRUE(f.names("/dev/loop4"));
    EXPECT_FALSE(f.names("/dev/sda"));
    // Set, but naming nothing usable: nothing is listed, rather than everything.
    const auto commas = parse_device_filter(",");
    EXPECT_TRUE(commas.restricts);
    EXPECT_FALSE(commas.names("/dev/sda"));
}

}  // namespace
}  // namespace velmora
