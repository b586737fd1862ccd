// Drives that change between selection and job: a renumbered disk, a disk
// swapped for another under the same number, a vanished one, and the fail-
// closed stops. Nothing may be written to any of them.
#include "jobs/target_checks.h"

#include <gtest/gtest.h>

#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "job_fixture.h"

namespace velmora::test {
namespace {

class TargetChecks : public SimJobTest {};

SimDisk blank_disk(std::int64_t number, std::uint64_t size) {
    SimDisk d;
    d.number = number;
    d.friendly_name = "Fremd";
    d.bus_type = "USB";
    d.media_type = "HDD";
    d.size = size;
    return d;
}

TEST_F(TargetChecks, ChangedDrivesStopBothJobsBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::function<void(SimulatedSystem&)> change;
        std::string line;
    } cases[] = {
        {"renumbered: another disk now has the chosen number",
         [](SimulatedSystem& s) {
             s.renumber_disk(2, 7);
             s.renumber_disk(3, 2);
         },
         drive_changed_line("Ziel", "Disk 2")},
        {"swapped: unplugged and another disk plugged in under its number",
         [](SimulatedSystem& s) {
             s.unplug_disk(2);
             s.plug_disk(blank_disk(2, 32 * UNIT), "OTHER-SERIAL");
         },
         drive_changed_line("Ziel", "Disk 2")},
        {"vanished", [](SimulatedSystem& s) { s.unplug_disk(2); },
         drive_changed_line("Ziel", "Disk 2")},
        {"system disk unknown", [](SimulatedSystem& s) { s.set_protection_unknown(true); },
         "❌ Sicherheitsstopp: Die Windows-Systemplatte lässt sich nicht bestimmen — Abbruch, "
         "nichts wurde geschrieben."},
    };
    for (const auto& c : cases) {
        for (const bool wiping : {false, true}) {
            TempDir d;
            build_machine(d.path(), test_machine());
            auto s = std::make_shared<SimulatedSystem>(d.path());
            const DiskSource src = disk_source(*s, 1);
            const DiskSource dst = disk_source(*s, 2);
            c.change(*s);
            RecordingReporter r;
            if (wiping) {
                EngineSlot<WipeEngine> slot;
                run_wipe_job(*s, WipeJobInput{dst, "fast", UNIT}, r, slot);
                EXPECT_FALSE(slot.get()) << c.what;
            } else {
                EngineSlot<CloneEngine> slot;
                std::atomic<std::uint64_t> total{0};
                run_clone_job(*s, CloneJobInput{DriveKind::disk, src, dst, UNIT}, r, slot, total);
                EXPECT_FALSE(slot.get()) << c.what;
            }
            std::string expected = c.line;
            if (wiping && expected.find("Ziel Disk") != std::string::npos)
                expected.replace(expected.find("Ziel"), 4, "Platte");
            ASSERT_FALSE(r.lines().empty()) << c.what;
            EXPECT_EQ(r.lines()[0], expected) << c.what << (wiping ? " (wipe)" : " (clone)");
            EXPECT_TRUE(call_args(*s, "disk_offline").empty()) << c.what;
            EXPECT_TRUE(call_args(*s, "open_disk").empty()) << c.what;
        }
    }
}

TEST_F(TargetChecks, ChangedSourceStopsTheCloneToo) {
    const DiskSource src = disk_source(*sys, 1);
    const DiskSource dst = disk_source(*sys, 2);
    sys->renumber_disk(1, 9);
    sys->renumber_disk(3, 1);
    const auto refused = disk_job_refusal(*sys, dst, &src);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, drive_changed_line("Quelle", "Disk 1"));
}

// The same drive under a new number is still the same drive: the identity
// follows the drive, so a fresh list finds it again.
TEST_F(TargetChecks, RenumberedDiskKeepsItsIdentityAndRaisesTheChangeEvent) {
    int changes = 0;
    sys->set_device_change_listener([&] { ++changes; });
    const DiskSource before = disk_source(*sys, 3);
    sys->renumber_disk(3, 5);
    EXPECT_EQ(changes, 1);
    DiskSource after = disk_source(*sys, 5);
    EXPECT_EQ(after.identity, before.identity);
    EXPECT_FALSE(disk_job_refusal(*sys, after));
    sys->plug_disk(blank_disk(6, 16 * UNIT), "NEW");
    sys->unplug_disk(6);
    EXPECT_EQ(changes, 3);
    sys->set_device_change_listener({});
    sys->renumber_disk(5, 3);
    EXPECT_EQ(changes, 3);
    EXPECT_THROW(sys->renumber_disk(3, 0), std::invalid_argument);  // number in use
}

TEST_F(TargetChecks, VolumeTargetsNeedAKnownSystemLetterAndTheSameVolume) {
    const DiskSource src = volume_source(*sys, "P");
    const DiskSource dst = volume_source(*sys, "T");
    EXPECT_FALSE(volume_job_refusal(*sys, dst, &src));
    DiskSource other = dst;
    other.identity.volume_path = "\\\\?\\Volume{anders}\\";
    EXPECT_EQ(volume_job_refusal(*sys, other, &src), drive_changed_line("Ziel", "T:"));
    DiskSource unknown = dst;
    unknown.identity = {};
    EXPECT_TRUE(volume_job_refusal(*sys, unknown, &src));
    sys->set_protection_unknown(true);
    EXPECT_EQ(volume_job_refusal(*sys, dst, &src),
              "❌ Sicherheitsstopp: Das Windows-Systemlaufwerk lässt sich nicht bestimmen — "
              "Abbruch, nichts wurde geschrieben.");
}

// The boot-disk answer and the system letter may disagree or name nothing:
// the disk that holds the system volume stays protected, and a letter that no
// volume has closes the volume targets.
TEST(SystemVolumeProtection, TheSystemVolumesDiskAndAnUnknownLetterStayClosed) {
    const struct {
        const char* what;
        std::int64_t boot_disk;
        const char* system_drive;
        bool disk0_writable;  // the disk of C: as a wipe target
        bool volume_targets;  // any volume offered as a clone target
    } cases[] = {
        {"both agree", 0, "C:", false, true},
        {"the boot disk answer names disk 2 while C: lives on disk 0", 2, "C:", false, true},
        {"the system letter names no volume", 0, "Z:", false, false},
        {"both wrong", 2, "Z:", true, false},  // nothing ties disk 0 to the system then
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SimMachine m = test_machine();
        m.boot_disk = c.boot_disk;
        m.system_drive = c.system_drive;
        build_machine(dir.path(), m);
        SimulatedSystem sys(dir.path());
        const DiskSource disk0 = disk_source(sys, 0);
        EXPECT_EQ(!disk_job_refusal(sys, disk0).has_value(), c.disk0_writable);
        InventorySnapshot snap;
        snap.disks = disk_records(sys.query_disks());
        snap.volumes = sys.query_volumes();
        snap.protected_disks = sys.protected_disks();
        bool listed = false;
        for (const DiskSource& d : disk_sources(snap, true)) listed = listed || d.number() == 0;
        EXPECT_EQ(listed, c.disk0_writable);
        const bool offered = !volume_sources(snap, true, sys.system_volume_letter()).empty();
        EXPECT_EQ(offered, c.volume_targets);
        // The job's own check agrees with the list: C: itself is never written.
        EXPECT_TRUE(volume_job_refusal(sys, volume_source(sys, "C")).has_value());
    }
}

}  // namespace
}  // namespace velmora::test
