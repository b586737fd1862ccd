// The drive model of a whole canned machine: lsblk's reply, sysfs, blkid's
// probes, the mount and swap tables, and what VELMORA_DEVICES hides.
#include "platform/linux/linux_drives.h"

#include <gtest/gtest.h>

#include "fake_blocks.h"

namespace velmora {
namespace {

// sda: the system (SATA SSD, / on sda2); sdb: a USB stick without udev data,
// its table and file system left to blkid; sdd: a data disk with /home
// mounted; loop3 and loop4: a test stand's images (loop4 4096-byte sectors);
// sr0 and zram0: no drives.
constexpr const char* kReply = R"({"blockdevices": [
  {"kname": "sda", "path": "/dev/sda", "type": "disk", "maj:min": "8:0", "size": 500107862016,
   "log-sec": 512, "rota": false, "rm": false, "ro": false, "tran": "sata",
   "model": "Samsung SSD 870 EVO 500GB", "serial": "S5Y1NX0R123456", "wwn": "0x5002538e40a0b1c2",
   "pttype": "gpt", "ptuuid": "5b1e0e4c-6a7f-4f0e-9f43-1c2d3e4f5a6b",
   "children": [
     {"kname": "sda1", "path": "/dev/sda1", "type": "part", "pkname": "sda", "maj:min": "8:1",
      "fstype": "vfat", "label": "EFI", "partuuid": "11111111-2222-3333-4444-555555555555"},
     {"kname": "sda2", "path": "/dev/sda2", "type": "part", "pkname": "sda", "maj:min": "8:2",
      "fstype": "ext4", "label": null, "mountpoints": ["/"]}]},
  {"kname": "sdb", "path": "/dev/sdb", "type": "disk", "maj:min": "8:16", "tran": "usb",
   "model": null, "vendor": "SanDisk ", "serial": "4C530001", "rm": true, "pttype": null,
   "children": [
     {"kname": "sdb1", "path": "/dev/sdb1", "type": "part", "pkname": "sdb", "maj:min": "8:17",
      "fstype": null, "partuuid": null},
     {"kname": "sdb2", "path": "/dev/sdb2", "type": "part", "pkname": "sdb", "maj:min": "8:18",
      "fstype": null, "partuuid": null}]},
  {"kname": "sdd", "path": "/dev/sdd", "type": "disk", "maj:min": "8:48", "tran": "sata",
   "model": "WDC WD40EFRX", "rota": true, "pttype": "dos", "ptuuid": "1a2b3c4d",
   "children": [
     {"kname": "sdd1", "path": "/dev/sdd1", "type": "part", "pkname": "sdd", "maj:min": "8:49",
      "fstype": "ext4", "label": "Daten", "partuuid": "1a2b3c4d-01"}]},
  {"kname": "loop3", "path": "/dev/loop3", "type": "loop", "maj:min": "7:3", "pttype": null},
  {"kname": "loop4", "path": "/dev/loop4", "type": "loop", "maj:min": "7:4", "pttype": null,
   "children": [
     {"kname": "loop4p1", "path": "/dev/loop4p1", "type": "part", "pkname": "loop4",
      "maj:min": "259:0", "fstype": null, "partuuid": null}]},
  {"kname": "sr0", "path": "/dev/sr0", "type": "rom", "maj:min": "11:0"},
  {"kname": "zram0", "path": "/dev/zram0", "type": "disk", "maj:min": "252:0"}]})";

// Builds the inputs anew on each call, so a test may alter its copy. The fake sysfs entries and
// the canned reply belong together by kernel name, so a device added to one needs its counterpart
// in the other. The argument is the text of VELMORA_DEVICES, with nullopt for unset.
LinuxInputs machine(std::optional<std::string> devices = std::nullopt) {
    test::FakeBlocks m;
    m.disk("sda", {8, 0}, 976773168).rotational = false;
    m.part("sda", "sda1", {8, 1}, 1);
    m.part("sda", "sda2", {8, 2}, 2);
    // The root mount has to stay the first one made, because a test below erases the first table
    // entry to lose it. A device must also exist before it is mounted, as mount() looks up its
    // number.
    m.mount("sda2", "/");
    m.mount("sda1", "/boot/efi", "vfat");
    m.disk("sdb", {8, 16}, 61440000).removable = true;
    m.part("sdb", "sdb1", {8, 17}, 1);
    m.part("sdb", "sdb2", {8, 18}, 2);
    m.disk("sdd", {8, 48}).rotational = true;
    m.part("sdd", "sdd1", {8, 49}, 1);
    m.mount("sdd1", "/home");
    m.loop("loop3", {7, 3}, "/tmp/stand/source.img");
    // The 131072 counts 512-byte units even though the device has 4096-byte sectors, so the image
    // is 64 MiB.
    SysfsBlock& loop4 = m.loop("loop4", {7, 4}, "/tmp/stand/target 4k.img", 131072);
    loop4.logical_block_size = 4096;
    loop4.rotational = true;
    SysfsBlock& p1 = m.part("loop4", "loop4p1", {259, 0}, 1);
    p1.start_sectors = 2048;
    p1.size_sectors = 40960;
    m.disk("sr0", {11, 0});
    m.disk("zram0", {252, 0});
    // Swap in use makes zram0 part of what is protected, although it is never listed as a drive.
    m.swap("/dev/zram0");

    LinuxInputs in;
    in.state = m.state;
    in.lsblk = *parse_lsblk_reply(kReply);
    // These answers fill the nulls in lsblk's reply for the stick. There is deliberately none for
    // sdb2, whose file system then stays empty.
    in.probes["sdb"].pttype = "dos";
    in.probes["sdb"].ptuuid = "0badcafe";
    in.probes["sdb1"].fstype = "vfat";
    in.probes["sdb1"].label = "STICK Ü";
    in.probes["sdb1"].partuuid = "0badcafe-01";
    in.probes["sda"].pttype = "dos";  // lsblk's own answer wins
    // The wwn- link stands first, so the identity has to look past it to take the ata- one.
    in.by_id["sda"] = {"wwn-0x5002538e40a0b1c2", "ata-Samsung_SSD_870_EVO_500GB_S5Y1NX0R123456"};
    in.filter = parse_device_filter(devices);
    return in;
}

// Puts a disk's name directly before those of its partitions, so one comparison checks the choice,
// the order and the grouping.
std::vector<std::string> names(const LinuxMachine& m) {
    std::vector<std::string> out;
    for (const auto& d : m.drives) {
        out.push_back(d.name);
        for (const auto& p : d.partitions) out.push_back(p.name);
    }
    return out;
}

TEST(LinuxDrives, ListsTheDisksOfAMachine) {
    const LinuxMachine m = build_linux_machine(machine());
    EXPECT_TRUE(m.protection.known);
    // sda is in through its root mount and zram0 through swap. The mounted /home does not put sdd
    // in the set; it only makes that disk busy.
    EXPECT_EQ(m.protection.disks, (std::set<std::string>{"sda", "zram0"}));
    // Loop devices are left out unless named; sr0 and zram0 are no drives.
    EXPECT_EQ(names(m), (std::vector<std::string>{"sda", "sda1", "sda2", "sdb", "sdb1", "sdb2",
                                                  "sdd", "sdd1"}));

    const LinuxDrive& sda = m.drives[0];
    EXPECT_EQ(sda.path, "/dev/sda");
    EXPECT_EQ(sda.dev, (DevNumber{8, 0}));
    EXPECT_EQ(sda.size, 976773168ull * 512);  // sysfs, not lsblk's rounder figure
    EXPECT_EQ(sda.sector_size, 512u);
    EXPECT_EQ(sda.friendly_name, "Samsung SSD 870 EVO 500GB");
    EXPECT_EQ(sda.bus, "SATA");
    EXPECT_EQ(sda.media, "SSD");
    EXPECT_EQ(sda.serial, "S5Y1NX0R123456");
    EXPECT_EQ(sda.identity,
              "wwn=0x5002538e40a0b1c2;serial=S5Y1NX0R123456;model=Samsung SSD 870 EVO 500GB;"
              "by-id=ata-Samsung_SSD_870_EVO_500GB_S5Y1NX0R123456");
    EXPECT_EQ(sda.table_type, "gpt");
    EXPECT_EQ(sda.table_id, "5b1e0e4c-6a7f-4f0e-9f43-1c2d3e4f5a6b");
    EXPECT_TRUE(sda.is_protected);
    // Both partitions of sda are mounted. The one reported is that of sda1, although / comes first
    // in the mount table.
    EXPECT_EQ(sda.write_mount, "/boot/efi");
    // Must stop the test on a mismatch, since the lines below index into the list.
    ASSERT_EQ(sda.partitions.size(), 2u);
    EXPECT_EQ(sda.partitions[1].mount_points, std::vector<std::string>{"/"});
    // The fake places partition n at n times 2048 units, so number 2 starts at 4096 units, or
    // 2097152 bytes.
    EXPECT_EQ(sda.partitions[1].offset, 4096u * 512);
    EXPECT_EQ(sda.partitions[1].number, 2u);

    const LinuxDrive& sdb = m.drives[1];
    // The model is null, so the vendor "SanDisk " steps in, trimmed.
    EXPECT_EQ(sdb.friendly_name, "SanDisk");
    EXPECT_EQ(sdb.bus, "USB");
    EXPECT_TRUE(sdb.removable);
    EXPECT_FALSE(sdb.is_protected);
    EXPECT_EQ(sdb.busy, "");
    EXPECT_EQ(sdb.table_type, "dos");  // from blkid
    EXPECT_EQ(sdb.table_id, "0badcafe");
    EXPECT_EQ(sdb.partitions[0].fstype, "vfat");
    EXPECT_EQ(sdb.partitions[0].label, "STICK Ü");
    EXPECT_EQ(sdb.partitions[0].partuuid, "0badcafe-01");
    EXPECT_EQ(sdb.partitions[0].disk, "sdb");
    // Neither lsblk nor blkid knew a file system here, and that is reported as an empty text, not
    // as an error.
    EXPECT_EQ(sdb.partitions[1].fstype, "");

    const LinuxDrive& sdd = m.drives[2];
    EXPECT_EQ(sdd.media, "HDD");
    // The disk is busy through its partition's mount. The text starts with the device that was
    // asked about, so the same mount reads sdd here and sdd1 for the partition.
    EXPECT_EQ(sdd.busy, "sdd wird verwendet: /home ist eingehängt");
    EXPECT_EQ(sdd.write_mount, "/home");
    EXPECT_EQ(sdd.identity, "");  // a model alone tells nothing apart
    EXPECT_EQ(sdd.partitions[0].label, "Daten");
    EXPECT_EQ(sdd.partitions[0].busy, "sdd1 wird verwendet: /home ist eingehängt");
}

// The variable hides devices; protection is the whole machine's.
TEST(LinuxDrives, TheDevicesVariableOnlyHides) {
    const LinuxMachine stand = build_linux_machine(machine("/dev/loop4,/dev/loop3"));
    // The order is that of lsblk's reply, not of the variable, which names loop4 first. The index
    // 1 used below depends on this.
    EXPECT_EQ(names(stand), (std::vector<std::string>{"loop3", "loop4", "loop4p1"}));
    EXPECT_TRUE(stand.protection.known);
    // sda is hidden from the list but still covered, because protection is worked out before any
    // hiding counts.
    EXPECT_TRUE(stand.protection.covers("sda"));
    const LinuxDrive& loop4 = stand.drives[1];
    EXPECT_EQ(loop4.friendly_name, "Loop target 4k.img");
    EXPECT_EQ(loop4.bus, "Loop");
    // The fake sets the rotational flag on loop4, but a loop device says nothing about the medium
    // beneath it.
    EXPECT_EQ(loop4.media, "Unspecified");
    EXPECT_TRUE(loop4.is_loop);
    // Multiplying by the device's own sector size instead of 512 would make it eight times too
    // large. The same holds for the partition's offset of 1 MiB and size of 20 MiB below.
    EXPECT_EQ(loop4.size, 131072u * 512);
    EXPECT_EQ(loop4.sector_size, 4096u);
    EXPECT_EQ(loop4.identity, "loop=/tmp/stand/target 4k.img");
    EXPECT_EQ(loop4.partitions[0].offset, 2048u * 512);
    EXPECT_EQ(loop4.partitions[0].size, 40960u * 512);

    // Naming the system disk lists it, still protected.
    const LinuxMachine sys = build_linux_machine(machine("/dev/sda"));
    EXPECT_EQ(names(sys), (std::vector<std::string>{"sda", "sda1", "sda2"}));
    EXPECT_TRUE(sys.drives[0].is_protected);

    // A named partition brings its disk, with that partition only.
    const LinuxMachine part = build_linux_machine(machine("sdb2,/dev/nonexistent"));
    // The bare name works like a full path, sdb1 is left out, and an entry that matches no device
    // is passed over without an error.
    EXPECT_EQ(names(part), (std::vector<std::string>{"sdb", "sdb2"}));
}

TEST(LinuxDrives, ProbesOnlyWhatLsblkLeftOpenOnListedDevices) {
    // sda and sdd have their table types and file systems from lsblk, and the null label of sda2
    // is no reason to probe. The loop devices have gaps but are not listed, so they are not read.
    EXPECT_EQ(devices_to_probe(machine()), (std::vector<std::string>{"sdb", "sdb1", "sdb2"}));
    // sdd is listed but has nothing open, and loop3 has a gap but is not named, so only loop4 and
    // its partition remain.
    EXPECT_EQ(devices_to_probe(machine("/dev/loop4,/dev/sdd")),
              (std::vector<std::string>{"loop4", "loop4p1"}));
}

TEST(LinuxDrives, NoDiskOfRootMeansClosed) {
    LinuxInputs in = machine();
    // Relies on machine() mounting / before anything else.
    in.state.mounts.erase(in.state.mounts.begin());  // "/" gone
    const LinuxMachine m = build_linux_machine(in);
    EXPECT_FALSE(m.protection.known);
    // sdb was free to use in the full machine. When the disk behind / cannot be found, no disk can
    // be told apart from the system's, so even this one is refused.
    EXPECT_FALSE(m.protection.allows("sdb"));
    EXPECT_EQ(m.drives.size(), 3u);  // still listed, for the lists to say why
}

}  // namespace
}  // namespace velmora
