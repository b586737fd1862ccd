// The Linux drive model as the seam's records: what the window and the
// console then list, offer as targets and refuse.
#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "inventory/drive_names.h"
#include "inventory/fake_runner.h"
#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "platform/linux_system.h"

#include <filesystem>
#include <fstream>

namespace velmora {
namespace {

LinuxPartition partition(const std::string& disk, int n, std::uint64_t offset, std::uint64_t size,
                         const std::string& fstype, const std::string& label) {
    LinuxPartition p;
    p.name = disk + std::to_string(n);
    p.path = "/dev/" + p.name;
    p.disk = disk;
    p.number = static_cast<std::uint32_t>(n);
    p.offset = offset;
    p.size = size;
    p.fstype = fstype;
    p.label = label;
    p.partuuid = "0000000" + std::to_string(n) + "-" + disk;
    return p;
}

// sda holds the running system, sdb is a free SATA SSD, sdc has /home mounted.
LinuxMachine records_machine() {
    LinuxMachine m;
    LinuxDrive sda;
    sda.name = "sda";
    sda.dev = {8, 0};
    sda.size = 256'000'000'000;
    sda.friendly_name = "Kestrel NV1";
    sda.bus = "NVMe";
    sda.media = "SSD";
    sda.serial = "S1";
    sda.identity = "serial=S1";
    sda.is_protected = true;
    sda.busy = "sda wird verwendet: / ist eingehängt";
    sda.write_mount = "/";
    sda.partitions = {partition("sda", 1, 1 << 20, 255'000'000'000, "ext4", "")};
    sda.partitions[0].busy = "sda1 wird verwendet: / ist eingehängt";
    sda.partitions[0].write_mount = "/";
    LinuxDrive sdb;
    sdb.name = "sdb";
    sdb.dev = {8, 16};
    sdb.size = 500'107'862'016;
    sdb.friendly_name = "Samsung SSD 870 EVO";
    sdb.bus = "SATA";
    sdb.media = "SSD";
    sdb.serial = "S2";
    sdb.identity = "serial=S2";
    sdb.table_type = "gpt";
    sdb.table_id = "8c1b0f5e-0000-4000-8000-000000000002";
    sdb.partitions = {partition("sdb", 2, 1 << 20, 100'000'000'000, "ntfs", "Daten")};
    LinuxDrive sdc;
    sdc.name = "sdc";
    sdc.dev = {8, 32};
    sdc.size = 1'000'204'886'016;
    sdc.friendly_name = "Backup HDD";
    sdc.bus = "USB";
    sdc.media = "HDD";
    sdc.identity = "serial=S3";
    sdc.busy = "sdc wird verwendet: /home ist eingehängt";
    sdc.write_mount = "/home";
    sdc.partitions = {partition("sdc", 1, 1 << 20, 1'000'000'000'000, "ext4", "home")};
    sdc.partitions[0].busy = "sdc1 wird verwendet: /home ist eingehängt";
    sdc.partitions[0].write_mount = "/home";
    m.drives = {sda, sdb, sdc};
    m.protection.known = true;
    m.protection.disks = {"sda"};
    return m;
}

InventorySnapshot snapshot_of(const LinuxMachine& m) {
    InventorySnapshot s;
    s.disks = disk_records(linux_disks_json(m));
    s.volumes = linux_volume_records(m);
    s.protected_disks.known = true;
    s.protected_disks.numbers = {linux_disk_number({8, 0})};
    return s;
}

std::vector<std::string> displays(const std::vector<DiskSource>& list) {
    std::vector<std::string> out;
    for (const DiskSource& d : list) out.push_back(d.display);
    return out;
}

TEST(LinuxRecords, DrivesAreShownByKernelNameAndOnlyFreeOnesAreTargets) {
    const InventorySnapshot s = snapshot_of(records_machine());
    const auto path = [](std::int64_t n) { return "/dev/n" + std::to_string(n); };
    EXPECT_EQ(displays(disk_sources(s, false, path)),
              (std::vector<std::string>{"sda — Kestrel NV1 (256.0 GB, NVMe)",
                                        "sdb — Samsung SSD 870 EVO (500.1 GB, SATA)",
                                        "sdc — Backup HDD (1.00 TB, USB)"}));
    // sda holds the system, sdc's /home is mounted: only sdb may be written.
    const std::vector<DiskSource> targets = disk_sources(s, true, path);
    ASSERT_EQ(displays(targets),
              (std::vector<std::string>{"sdb — Samsung SSD 870 EVO (500.1 GB, SATA)"}));
    EXPECT_EQ(targets[0].device(), "sdb");
    EXPECT_EQ(confirm_name(targets[0]), "Samsung SSD 870 EVO");
    EXPECT_EQ(busy_targets_message(s, true),
              "sda wird verwendet: / ist eingehängt. sdc wird verwendet: /home ist eingehängt. "
              "Was verwendet wird, wird nicht als Ziel angeboten.");

    const auto vpath = [](const std::string& k) { return "/dev/" + k; };
    EXPECT_EQ(displays(volume_sources(s, false, "sda1", vpath)),
              (std::vector<std::string>{"sda1  ext4  (255.0 GB)", "sdb2  Daten  (100.0 GB)",
                                        "sdc1  home  (1.00 TB)"}));
    const std::vector<DiskSource> vol_targets = volume_sources(s, true, "sda1", vpath);
    ASSERT_EQ(displays(vol_targets), (std::vector<std::string>{"sdb2  Daten  (100.0 GB)"}));
    EXPECT_EQ(vol_targets[0].letter(), "sdb2");
    EXPECT_EQ(vol_targets[0].path, "/dev/sdb2");
    EXPECT_EQ(confirm_name(vol_targets[0]), "sdb2  Daten");
    // The root partition's key unknown: no volume is a target.
    EXPECT_TRUE(volume_sources(s, true, std::nullopt, vpath).empty());
}

TEST(LinuxRecords, RecordsCarryIdentityUseAndWriteMounts) {
    const InventorySnapshot s = snapshot_of(records_machine());
    ASSERT_EQ(s.disks.size(), 3u);
    EXPECT_EQ(s.disks[1].Number, linux_disk_number({8, 16}));
    EXPECT_EQ(s.disks[1].PartitionStyle, "GPT");
    EXPECT_EQ(s.disks[1].Guid, "8c1b0f5e-0000-4000-8000-000000000002");
    EXPECT_EQ(s.disks[1].UniqueId, "serial=S2");
    EXPECT_FALSE(s.disks[1].InUse);
    EXPECT_EQ(s.disks[2].WriteMount, "/home");
    ASSERT_EQ(s.volumes.size(), 3u);
    EXPECT_EQ(s.volumes[2].WriteMount, "/home");
    EXPECT_EQ(s.volumes[1].Path, "partuuid=00000002-sdb");
    // Device numbers are stable and never collide between major and minor.
    EXPECT_NE(linux_disk_number({8, 16}), linux_disk_number({9, 0}));
    EXPECT_EQ(linux_disk_number({259, 0}), 259ll << 20);
}

// Log lines name a disk through sysfs' device-number links, without reading
// the whole inventory again.
TEST(LinuxRecords, ADiskIsNamedInLogLinesByItsDeviceNumber) {
    test::TempDir dir;
    const std::filesystem::path sys = std::filesystem::path(dir.path()) / "sys";
    std::filesystem::create_directories(sys / "dev" / "block");
    std::filesystem::create_directories(sys / "devices" / "pci0" / "block" / "sdb");
    std::filesystem::create_directory_symlink("../../devices/pci0/block/sdb",
                                              sys / "dev" / "block" / "8:16");
    LinuxMachineSources sources;
    sources.sys_root = sys;
    LinuxSystem linux_sys(make_os_process_runner(), sources);
    EXPECT_EQ(linux_sys.disk_label(linux_disk_number({8, 16})), "sdb");
    EXPECT_EQ(linux_sys.disk_label(linux_disk_number({8, 32})),
              "Disk " + std::to_string(linux_disk_number({8, 32})));
}

// The kernel's partition update at the end of a job finds the disk the same
// way: a whole inventory read there (lsblk, blkid, exclusive probes) would be
// part of every job's time once the last reading is stale. The disk here has
// no device node, so the update can only say it failed, naming the path that
// sysfs gave. Outside the restricted view (VELMORA_DEVICES) nothing is touched.
TEST(LinuxRecords, ThePartitionUpdateFindsItsDiskWithoutAnInventoryRead) {
    test::TempDir dir;
    const std::filesystem::path sys = std::filesystem::path(dir.path()) / "sys";
    std::filesystem::create_directories(sys / "dev" / "block");
    std::filesystem::create_directories(sys / "devices" / "virtual" / "block" / "velmoranone0");
    std::filesystem::create_directory_symlink("../../devices/virtual/block/velmoranone0",
                                              sys / "dev" / "block" / "7:99");
    for (const auto& [view, named] :
         {std::pair<std::optional<std::string>, bool>{std::nullopt, true},
          {"/dev/velmoranone0", true},
          {"/dev/loop3", false}}) {
        auto runner = std::make_shared<test::FakeRunner>();
        LinuxMachineSources sources;
        sources.sys_root = sys;
        sources.devices = view;
        LinuxSystem linux_sys(runner, sources);
        std::vector<std::string> lines;
        linux_sys.partition_table_changed(linux_disk_number({7, 99}),
                                          [&](const std::string& l) { lines.push_back(l); });
        for (const test::RunCall& c : runner->calls)
            EXPECT_EQ(std::filesystem::path(c.program).filename(), "udevadm") << c.program;
        const bool tried = lines.size() == 1 &&
                           lines[0].find("/dev/velmoranone0") != std::string::npos &&
                           lines[0].rfind("⚠", 0) == 0;
        EXPECT_EQ(tried, named) << view.value_or("(all)") << ": " << testing::PrintToString(lines);
        if (!named) {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The read-back after a copy or a wipe opens its disk by number the same way:
// the path comes from sysfs, without lsblk (the open then fails on this disk
// without a device node), and a partition's number opens no partition.
TEST(LinuxRecords, ADiskIsOpenedByNumberWithoutAnInventoryRead) {
    test::TempDir dir;
    const std::filesystem::path sys = std::filesystem::path(dir.path()) / "sys";
    const std::filesystem::path disk = sys / "devices" / "virtual" / "block" / "velmoranone0";
    std::filesystem::create_directories(disk / "velmoranone0p1");
    std::ofstream(disk / "velmoranone0p1" / "partition") << "1\n";
    std::filesystem::create_directories(sys / "dev" / "block");
    std::filesystem::create_directories(sys / "class" / "block");
    std::filesystem::create_directory_symlink("../../devices/virtual/block/velmoranone0",
                                              sys / "dev" / "block" / "7:99");
    std::filesystem::create_directory_symlink(
        "../../devices/virtual/block/velmoranone0/velmoranone0p1", sys / "dev" / "block" / "259:9");
    std::filesystem::create_directory_symlink("../../devices/virtual/block/velmoranone0",
                                              sys / "class" / "block" / "velmoranone0");
    std::filesystem::create_directory_symlink(
        "../../devices/virtual/block/velmoranone0/velmoranone0p1",
        sys / "class" / "block" / "velmoranone0p1");
    auto runner = std::make_shared<test::FakeRunner>();
    LinuxMachineSources sources;
    sources.sys_root = sys;
    sources.devices = std::nullopt;
    LinuxSystem linux_sys(runner, sources);
    const auto message_of = [&](std::int64_t number) {
        try {
            linux_sys.open_disk(number, DeviceOptions{false, true});
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    };
    EXPECT_NE(message_of(linux_disk_number({7, 99})).find("/dev/velmoranone0"), std::string::npos);
    EXPECT_TRUE(runner->calls.empty());
    // A partition is no disk: only the inventory could name one, and it has none.
    EXPECT_EQ(message_of(linux_disk_number({259, 9})).find("velmoranone0p1"), std::string::npos);
}

}  // namespace
}  // namespace velmora
