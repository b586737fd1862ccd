// SimulatedSystem: the demo machine's inventory, its disk images as the one
// truth through snapshots, locks and offline/online, fault injection and the
// call log.
#include "platform/sim/simulated_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "os/os_error.h"
#include "os/process_runner.h"
#include "os/raw_device.h"  // lock_open_message
#include "platform/sim/sim_image.h"
#include "platform/test_util.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::kUnit;

class Sim : public ::testing::Test {
  protected:
    Sim() : demo(create_demo_machine(dir.path(), kUnit)), sys(dir.path()) {}
    std::string bytes(const std::string& name) { return test::read_file(dir.file(name)); }
    // Copies one image over another, as an engine would, from offset 0.
    void copy_image(const std::string& from, const std::string& to) {
        const std::string b = bytes(from);
        std::fstream f(dir.file(to), std::ios::binary | std::ios::in | std::ios::out);
        f.write(b.data(), static_cast<std::streamsize>(b.size()));
    }
    std::vector<std::string> letters() {
        std::vector<std::string> out;
        for (const auto& v : sys.query_volumes()) out.push_back(v.DriveLetter.value_or("?"));
        return out;
    }

    test::TempDir dir;
    SimMachine demo;
    SimulatedSystem sys;
};

TEST_F(Sim, InventoryOfTheDemoMachine) {
    EXPECT_EQ(sys.get_boot_disk_number(), 0);
    EXPECT_EQ(sys.system_drive(), "C:");
    const auto disks = sys.query_disks();
    ASSERT_EQ(disks["disks"].size(), 4u);
    EXPECT_EQ(disks["disks"][0]["BusType"], "NVMe");
    EXPECT_EQ(disks["disks"][1]["FriendlyName"], "Backup");
    EXPECT_EQ(disks["disks"][3]["Size"], 72 * kUnit);
    EXPECT_EQ(disks["disks"][0]["OperationalStatus"], "Online");

    const auto vols = sys.query_volumes();
    EXPECT_EQ(letters(), (std::vector<std::string>{"C", "D", "E", "F"}));
    EXPECT_EQ(vols[0].FileSystemLabel, "System");
    EXPECT_EQ(vols[2].FileSystemLabel, "Sicherung");
    EXPECT_EQ(vols[3].FileSystemLabel, "");
    EXPECT_EQ(vols[3].FileSystemType, "FAT32");
    EXPECT_EQ(vols[3].DriveType, "Removable");
    EXPECT_EQ(vols[0].Size, 36 * kUnit - 8 * 512);  // what the file system covers

    EXPECT_EQ(sys.query_disk_media_types(),
              (std::map<int, std::string>{{0, "SSD"}, {1, "HDD"}, {2, "Unspecified"}, {3, "SSD"}}));
    EXPECT_EQ(sys.live_volume_letters(), (std::set<std::string>{"C", "D", "E", "F"}));

    // EFI and recovery partitions have no letter
    const auto parts = sys.query_disk_partitions(0);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].DriveLetter, "C");
    EXPECT_EQ(parts[0].Offset, 3 * kUnit);
    EXPECT_EQ(parts[0].Size, 36 * kUnit);
    EXPECT_EQ(parts[1].Size, 22 * kUnit);
    EXPECT_TRUE(sys.query_disk_partitions(3).empty());
    EXPECT_TRUE(sys.query_disk_partitions(9).empty());
}

TEST_F(Sim, DevicePathsNameTheImagesAndTheVolumes) {
    // Compared as paths: Windows writes the separator either way.
    EXPECT_EQ(std::filesystem::path(sys.disk_device_path(1)).lexically_normal(),
              std::filesystem::path(dir.file("disk1.img")).lexically_normal());
    EXPECT_EQ(sys.volume_device_path("d"), "\\\\.\\D:");
    EXPECT_EQ(sys.open_disk(1, {})->size(), 72 * kUnit);
    EXPECT_EQ(sys.open_volume("d", {})->size(), 22 * kUnit);  // the whole partition
    EXPECT_THROW(sys.open_disk(7, {}), OsError);
    // The one open that takes a path opens only the machine's own snapshots,
    // however the path is written.
    test::write_file(dir.path() + "-outside", "x");
    for (const std::string& p :
         {std::string("/etc/passwd"),
          dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + "-outside",
          std::string(""), dir.path(), dir.file("machine.json")})
        EXPECT_THROW(sys.open_snapshot(p, {}), OsError) << p;
    std::filesystem::remove(dir.path() + "-outside");
}

TEST_F(Sim, SnapshotIsAFrozenCopyUntilDeleted) {
    const ShadowCopy s = sys.create_vss_shadow("c:", {});
    ASSERT_TRUE(s.id && s.device);
    EXPECT_EQ(std::filesystem::path(*s.device).parent_path().parent_path(),
              std::filesystem::path(dir.path()));
    // The whole partition extent of C:, also past its file system.
    const std::string before = bytes("disk0.img").substr(3 * kUnit, 36 * kUnit);
    EXPECT_EQ(test::read_file(*s.device), before);
    write_bytes(dir.file("disk0.img"), 3 * kUnit + 8192, std::vector<std::uint8_t>(512, 0xAB));
    EXPECT_EQ(test::read_file(*s.device),
              before);  // the live volume moved on, the snapshot did not
    EXPECT_EQ(sys.live_snapshots(), std::vector<std::string>{*s.id});

    sys.delete_vss_shadow(s.id);
    EXPECT_FALSE(std::filesystem::exists(*s.device));
    EXPECT_TRUE(sys.live_snapshots().empty());
    EXPECT_NO_THROW(sys.delete_vss_shadow(s.id));  // gone already: quiet
    EXPECT_NO_THROW(sys.delete_vss_shadow(std::nullopt));
}

// Two programs on one machine folder (here two objects, as two processes
// would be) each number their snapshots from 1: the images must not meet.
TEST_F(Sim, SnapshotsOfTwoSystemsOnOneFolderNeverShareAnImage) {
    SimulatedSystem other(dir.path());
    const ShadowCopy mine = sys.create_vss_shadow("C", {});
    const ShadowCopy theirs = other.create_vss_shadow("C", {});
    ASSERT_TRUE(mine.device && theirs.device);
    EXPECT_NE(*mine.device, *theirs.device);
    other.delete_vss_shadow(theirs.id);
    EXPECT_TRUE(std::filesystem::exists(*mine.device));
    sys.delete_vss_shadow(mine.id);
}

TEST_F(Sim, SnapshotOfAVolumeThatIsNotMountedFails) {
    sys.set_mounted("D", false);
    EXPECT_EQ(sys.live_volume_letters(), (std::set<std::string>{"C", "E", "F"}));
    std::vector<std::string> log;
    const ShadowCopy s =
        sys.create_vss_shadow("D", [&](const std::string& m) { log.push_back(m); });
    EXPECT_FALSE(s.device);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("⚠ Schattenkopie für D: fehlgeschlagen (", 0), 0u);
}

// A snapshot whose copy breaks off half-way reports the failure and leaves
// no snapshot file behind.
TEST_F(Sim, SnapshotThatFailsHalfWayLeavesNoFile) {
    std::filesystem::resize_file(dir.file("disk0.img"), 40 * kUnit);  // D: ends at 61 units
    std::vector<std::string> log;
    const ShadowCopy s =
        sys.create_vss_shadow("D", [&](const std::string& m) { log.push_back(m); });
    EXPECT_FALSE(s.id);
    EXPECT_FALSE(s.device);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("⚠ Schattenkopie für D: fehlgeschlagen (", 0), 0u);
    EXPECT_TRUE(sys.live_snapshots().empty());
    const std::filesystem::path shadows = dir.file("shadow");
    EXPECT_TRUE(!std::filesystem::exists(shadows) || std::filesystem::is_empty(shadows));
}

// Partition clone: the locked volume is written through its locking handle,
// straight into its disk's image; closing the handle unlocks and mounts what
// the volume now holds.
TEST_F(Sim, LockedVolumeIsWrittenThroughItsHandleIntoTheDiskImage) {
    DevicePtr target = sys.lock_volume_device("E");
    EXPECT_EQ(sys.locked_volumes(), std::set<std::string>{"E"});
    EXPECT_THROW(sys.lock_volume_device("E"), OsError);  // in use
    EXPECT_EQ(target->size(), 68 * kUnit);
    DevicePtr source = sys.open_volume("D", DeviceOptions{});
    std::vector<std::uint8_t> buf(22 * kUnit);
    ASSERT_EQ(source->read_at(0, buf.data(), buf.size()), buf.size());
    target->write_all_at(0, buf.data(), buf.size());
    target->flush();
    target->close();
    source->close();
    EXPECT_TRUE(sys.locked_volumes().empty());
    const std::string disk1 = bytes("disk1.img");
    EXPECT_EQ(disk1.substr(2 * kUnit, 22 * kUnit),
              bytes("disk0.img").substr(39 * kUnit, 22 * kUnit));
    EXPECT_EQ(sys.query_volumes()[2].FileSystemLabel, "Daten");  // the copied label
    EXPECT_EQ(sys.open_handles(), 0);
}

// Disk clone: a 1:1 copy carries its source's disk ID and stays offline while
// the source is online; with an ID of its own, its partitions are read again
// from its image.
TEST_F(Sim, OnlineAfterADiskCloneShowsTheCopiedPartitions) {
    ASSERT_TRUE(sys.disk_offline(3).ok);
    EXPECT_TRUE(sys.is_offline(3));
    copy_image("disk2.img", "disk3.img");  // the stick, MBR
    const DiskpartResult collided = sys.disk_online(3);
    EXPECT_FALSE(collided.ok);
    EXPECT_NE(collided.out.find("Signatur"), std::string::npos) << collided.out;
    EXPECT_TRUE(sys.is_offline(3));

    write_bytes(dir.file("disk3.img"), 440, {0x12, 0x34, 0x56, 0x78});  // a new MBR signature
    ASSERT_TRUE(sys.disk_online(3).ok);
    EXPECT_FALSE(sys.is_offline(3));
    const auto parts = sys.query_disk_partitions(3);
    ASSERT_EQ(parts.size(), 1u);  // F again, with a new letter
    EXPECT_EQ(parts[0].DriveLetter, "G");
    EXPECT_EQ(parts[0].Offset, 1 * kUnit);
    const auto vols = sys.query_volumes();
    ASSERT_EQ(vols.size(), 5u);
    EXPECT_EQ(vols[4].FileSystemType, "FAT32");
    // The new layout is saved with the machine.
    EXPECT_EQ(SimulatedSystem(dir.path()).query_disk_partitions(3).size(), 1u);
}

TEST_F(Sim, OnlineAfterAWipeShowsNoPartitions) {
    ASSERT_TRUE(sys.disk_offline(1).ok);
    EXPECT_EQ(letters(), (std::vector<std::string>{"C", "D", "F"}));  // offline: volumes gone
    EXPECT_THROW(sys.lock_volume_device("E"), OsError);
    EXPECT_THROW(sys.open_volume("E", DeviceOptions{}), OsError);
    create_sparse_file(dir.file("disk1.img"), 72 * kUnit);  // all zeros
    sys.disk_online(1);
    EXPECT_TRUE(sys.query_disk_partitions(1).empty());
    EXPECT_EQ(letters(), (std::vector<std::string>{"C", "D", "F"}));
}

TEST_F(Sim, DiskpartAnswers) {
    EXPECT_FALSE(sys.disk_offline(0).ok);  // the system disk stays online
    EXPECT_FALSE(sys.is_offline(0));
    EXPECT_FALSE(sys.disk_offline(9).ok);
    EXPECT_FALSE(sys.disk_offline(-1).ok);
    EXPECT_TRUE(sys.disk_online(2).ok);  // already online
}

TEST_F(Sim, InjectedFaults) {
    auto& f = sys.faults();
    f.inject(SimOp::disk_offline, SimFault::fail("Fehler beim Offline-Schalten\n"));
    const DiskpartResult r = sys.disk_offline(1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.out, "Fehler beim Offline-Schalten\n");
    EXPECT_FALSE(sys.is_offline(1));
    EXPECT_TRUE(sys.disk_offline(1).ok);  // used up

    f.inject(SimOp::disk_online, SimFault::os_error("diskpart fehlt"));
    f.inject(SimOp::disk_online, SimFault::timeout());
    EXPECT_THROW(sys.disk_online(1), OsError);
    EXPECT_THROW(sys.disk_online(1), ProcessTimeout);
    EXPECT_TRUE(sys.disk_online(1).ok);

    f.inject(SimOp::lock_volume_device, SimFault::os_error("", true));
    try {
        sys.lock_volume_device("E");
        FAIL();
    } catch (const OsError& e) {
        EXPECT_TRUE(e.access_denied());
        EXPECT_EQ(std::string(e.what()), lock_open_message("E"));
    }
    f.inject(SimOp::lock_volume_device, SimFault::fail());
    try {
        sys.lock_volume_device("E");
        FAIL();
    } catch (const OsError& e) {
        EXPECT_FALSE(e.access_denied());
        EXPECT_EQ(std::string(e.what()), lock_dismount_message("E"));
    }
    EXPECT_TRUE(sys.locked_volumes().empty());

    f.inject(SimOp::get_size, SimFault::fail().only(sys.disk_device_path(3)));
    EXPECT_THROW(sys.open_disk(3, {})->size(), OsError);
    EXPECT_EQ(sys.open_disk(1, {})->size(), 72 * kUnit);

    f.inject(SimOp::create_vss_shadow, SimFault::fail("ReturnValue 12"));
    std::vector<std::string> log;
    EXPECT_FALSE(
        sys.create_vss_shadow("C", [&](const std::string& m) { log.push_back(m); }).device);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("fehlgeschlagen (ReturnValue 12) — kopiere"), std::string::npos);

    f.inject(SimOp::query_volumes, SimFault::fail().always());
    EXPECT_TRUE(sys.query_volumes().empty());
    EXPECT_TRUE(sys.query_volumes().empty());
    f.clear();
    EXPECT_EQ(sys.query_volumes().size(), 4u);
}

TEST_F(Sim, BootDiskThatChangesBetweenCalls) {
    sys.faults().inject(SimOp::get_boot_disk_number, SimFault::returns(-1));
    sys.faults().inject(SimOp::get_boot_disk_number, SimFault::returns(3));
    EXPECT_EQ(sys.get_boot_disk_number(), -1);
    EXPECT_EQ(sys.get_boot_disk_number(), 3);
    EXPECT_EQ(sys.get_boot_disk_number(), 0);
    sys.set_boot_disk(2);
    EXPECT_EQ(sys.get_boot_disk_number(), 2);
}

TEST_F(Sim, CallLogInOrder) {
    sys.faults().clear_calls();
    sys.get_boot_disk_number();
    sys.disk_offline(3);
    DevicePtr h = sys.lock_volume_device("E");
    h->close();
    sys.disk_online(3);
    sys.delete_vss_shadow(std::string("{X}"));
    const std::vector<SimCall> want = {{"get_boot_disk_number", ""}, {"disk_offline", "3"},
                                       {"lock_volume_device", "E"},  {"unlock_volume", "E"},
                                       {"disk_online", "3"},         {"delete_vss_shadow", "{X}"}};
    EXPECT_EQ(sys.faults().calls(), want);
}

// A step that blocks until released, as cancel tests need.
TEST_F(Sim, BlockedStepWaitsForRelease) {
    sys.faults().inject(SimOp::disk_offline, SimFault::block());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sys.disk_offline(3);
        done = true;
    });
    ASSERT_TRUE(sys.faults().wait_blocked(SimOp::disk_offline, 5s));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(done);
    EXPECT_FALSE(sys.is_offline(3));
    sys.faults().release(SimOp::disk_offline);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(sys.is_offline(3));
    EXPECT_FALSE(sys.faults().wait_blocked(SimOp::disk_offline, 10ms));
}

TEST_F(Sim, SafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                sys.query_volumes();
                sys.live_volume_letters();
                if (t == 0) sys.faults().inject(SimOp::query_disks, SimFault::fail());
                sys.query_disks();
                sys.faults().calls();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(sys.faults().calls().size(), 4u * 20 * 3);
}

TEST_F(Sim, StatePersistsInTheFolder) {
    sys.disk_offline(2);
    SimulatedSystem again(dir.path());
    EXPECT_TRUE(again.is_offline(2));
}

}  // namespace
}  // namespace velmora
