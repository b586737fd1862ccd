// Drives that change between selection and job: a renumbered disk, a disk
// swapped for another under the same number, a vanished one, and the fail-
// closed stops. Nothing may be written to any of them.
#include "jobs/target_checks.h"

#include <gtest/gtest.h>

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
                run_clone_job(*s, CloneJobInput{"disk", src, dst, UNIT}, r, slot, total);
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

}  // namespace
}  // namespace velmora::test
