// The clone job end to end on the simulated machine: what it logs, which
// operations it calls in which order, and the bytes it leaves on the target.
#include "jobs/clone_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "job_fixture.h"

namespace velmora::test {
namespace {

using Lines = std::vector<std::string>;

const std::string DONE_LINE_DISK = "✅ Klon fertig (0.00 GB kopiert).";
// The read-back that follows every copy by default.
const std::string VERIFYING = "Prüfe Kopie …";
const std::string VERIFIED =
    "✅ Kopie überprüft (0.00 GB nach dem Leeren des Gerätecaches gelesen, alles stimmt "
    "überein).";
// A 1:1 copy of disk 1 carries its disk signature; Windows keeps it offline.
const std::string KEPT_OFFLINE =
    "⚠ Zielplatte (Disk 2) ist offline geblieben:\n"
    "\nDatenträger 2 ist jetzt der gewählte Datenträger.\n\n"
    "Die Datenträgerattribute wurden erfolgreich gelöscht.\n"
    "Fehler des Diensts für virtuelle Datenträger:\n"
    "Der Datenträger ist offline, weil seine Signatur mit der eines anderen Datenträgers, der "
    "online ist, übereinstimmt.\n";

// A finished 1:1 copy of disk 1 beside its source is not brought online at all.
const std::string LEFT_OFFLINE =
    "⚠ Die Kopie (Disk 2) bleibt offline, bis die Quelle abgeklemmt ist: sie trägt dieselben "
    "Kennungen wie die Quelle, und Windows könnte ihr beim Online-Schalten neue geben, dann "
    "startet sie nicht mehr.";

class CloneJobTest : public SimJobTest {};

TEST_F(CloneJobTest, DiskCloneReadsMountedVolumesFromTheirSnapshots) {
    const std::string src_img = disk_image(1);
    const std::string original = read_file(src_img);
    const std::string target_before = read_file(disk_image(2));

    // Once the snapshots exist, the live volumes P: (snapshotted) and R: (not
    // mounted, so read live) change under the job.
    sys->faults().inject(SimOp::disk_offline, SimFault::block());
    std::thread job([&] { clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2)); });
    ASSERT_TRUE(sys->faults().wait_blocked(SimOp::disk_offline, std::chrono::seconds(10)));
    scribble(src_img, 2 * UNIT, UNIT, 'p');
    scribble_volume(*sys, "P", 1 * UNIT, UNIT, 'p');
    scribble(src_img, 22 * UNIT, UNIT, 'r');
    sys->faults().release(SimOp::disk_offline);
    job.join();

    EXPECT_EQ(rep.lines(),
              (Lines{"🔒 Erstelle Schattenkopie von P: (Teil von Disk 1) für konsistente Kopie …",
                     "✅ Schattenkopie von P: bereit.",
                     "🔒 Erstelle Schattenkopie von Q: (Teil von Disk 1) für konsistente Kopie …",
                     "✅ Schattenkopie von Q: bereit.", "Nehme Ziel-Platte (Disk 2) offline …",
                     DONE_LINE_DISK, VERIFYING, VERIFIED, LEFT_OFFLINE,
                     "🧹 Räume Schattenkopie(n) auf …"}));
    EXPECT_EQ(rep.clone_successes(), 1);
    EXPECT_EQ(done_total.load(), 28 * UNIT);

    const std::string target = read_file(disk_image(2));
    const std::string live_now = read_file(src_img);
    // P: and Q: come from the snapshots, i.e. as they were before the change;
    // everything else (R: included) as the disk holds it now.
    EXPECT_EQ(slice(target, 0, 21 * UNIT), slice(original, 0, 21 * UNIT));
    EXPECT_EQ(slice(target, 21 * UNIT, 7 * UNIT), slice(live_now, 21 * UNIT, 7 * UNIT));
    EXPECT_NE(slice(live_now, 22 * UNIT, UNIT), slice(original, 22 * UNIT, UNIT));
    // the target's bytes beyond the source's length are untouched
    EXPECT_EQ(slice(target, 28 * UNIT, 4 * UNIT), slice(target_before, 28 * UNIT, 4 * UNIT));

    // two ranges, for the two mounted partitions; R: is not mounted
    const auto engine = clone_slot.get();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->total, 28 * UNIT);
    // source, the target read-only for its sector size, the target to
    // write, and the target once more for the read-back
    EXPECT_EQ(call_args(*sys, "open_disk"), (Lines{"1", "2", "2", "2"}));
    ASSERT_EQ(engine->replace_ranges.size(), 2u);
    EXPECT_EQ(engine->replace_ranges[0].start, 1 * UNIT);
    EXPECT_EQ(engine->replace_ranges[0].length, 12 * UNIT);
    EXPECT_EQ(engine->replace_ranges[1].start, 13 * UNIT);
    EXPECT_EQ(engine->replace_ranges[1].length, 8 * UNIT);

    // clean-up in order, every snapshot deleted once, in the order made
    const auto calls = state_calls(*sys);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "create_vss_shadow P");
    EXPECT_EQ(calls[1], "create_vss_shadow Q");
    EXPECT_EQ(calls[2], "disk_offline 2");
    EXPECT_TRUE(call_args(*sys, "disk_online").empty());
    EXPECT_EQ(call_args(*sys, "delete_vss_shadow"),
              (Lines{"{5EED0000-0000-4000-8000-000000000001}",
                     "{5EED0000-0000-4000-8000-000000000002}"}));
    EXPECT_TRUE(sys->live_snapshots().empty());
    EXPECT_TRUE(sys->is_offline(2));
}

TEST_F(CloneJobTest, VolumeCloneReadsTheSnapshotNotTheChangedLiveVolume) {
    const std::string before = volume_bytes(*sys, "P");
    sys->faults().inject(SimOp::lock_volume_device, SimFault::block());
    std::thread job(
        [&] { clone(DriveKind::partition, volume_source(*sys, "P"), volume_source(*sys, "T")); });
    ASSERT_TRUE(sys->faults().wait_blocked(SimOp::lock_volume_device, std::chrono::seconds(10)));
    scribble_volume(*sys, "P", 3 * UNIT, 2 * UNIT, 'x');
    sys->faults().release(SimOp::lock_volume_device);
    job.join();

    EXPECT_EQ(
        rep.lines(),
        (Lines{"🔒 Erstelle Schattenkopie von P: für konsistente Kopie trotz laufendem Betrieb …",
               "✅ Schattenkopie von P: bereit.", "Hänge Ziel-Laufwerk T: aus …", DONE_LINE_DISK,
               VERIFYING, VERIFIED, "🧹 Räume Schattenkopie(n) auf …"}));
    EXPECT_EQ(rep.clone_successes(), 1);
    EXPECT_EQ(done_total.load(), 12 * UNIT);
    // unlock_volume has put the volume back into its disk as well
    EXPECT_EQ(slice(volume_bytes(*sys, "T"), 0, 12 * UNIT), before);
    EXPECT_EQ(slice(read_file(disk_image(2)), 1 * UNIT, 12 * UNIT), before);
    EXPECT_TRUE(sys->locked_volumes().empty());
    EXPECT_TRUE(sys->live_snapshots().empty());
    const auto calls = state_calls(*sys);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "create_vss_shadow P");
    EXPECT_EQ(calls[1], "lock_volume_device T");
    EXPECT_EQ(calls[2], "unlock_volume T");
    EXPECT_EQ(calls[3], "delete_vss_shadow {5EED0000-0000-4000-8000-000000000001}");
}

TEST_F(CloneJobTest, SafetyStopsLogOnlyWhatThePartsSay) {
    // disk mode: the stop, then the online step for that very disk, nothing else
    const DiskSource target = disk_source(*sys, 2);
    sys->set_boot_disk(2);
    clone(DriveKind::disk, disk_source(*sys, 1), target);
    EXPECT_EQ(rep.lines(),
              (Lines{"❌ Sicherheitsstopp: Zielplatte ist die Windows-Systemplatte — Abbruch.",
                     "Nehme Ziel-Platte (Disk 2) wieder online …"}));
    EXPECT_EQ(state_calls(*sys), (Lines{"disk_online 2"}));
    EXPECT_FALSE(clone_slot.get());
    EXPECT_EQ(done_total.load(), 0u);

    // partition mode: the stop alone
    RecordingReporter vol;
    run_clone_job(*sys,
                  CloneJobInput{DriveKind::partition, volume_source(*sys, "P"),
                                volume_source(*sys, "C"), UNIT},
                  vol, clone_slot, done_total);
    EXPECT_EQ(vol.lines(),
              (Lines{"❌ Sicherheitsstopp: Ziel ist die Windows-Systempartition — Abbruch."}));
    EXPECT_EQ(state_calls(*sys), (Lines{"disk_online 2"}));  // nothing new
    EXPECT_FALSE(clone_slot.get());
}

TEST(CloneJobSystemDrive, TheSystemVolumeIsWhatSystemDriveNames) {
    // SystemDrive "T:" makes T: the protected volume by its letter; C: is
    // protected by its disk (the boot disk), S: is an ordinary volume
    TempDir d;
    SimMachine m = test_machine();
    m.system_drive = "T:";
    build_machine(d.path(), m);
    SimulatedSystem s(d.path());
    const std::string t_before = volume_bytes(s, "T");
    RecordingReporter r;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> planned{0};
    run_clone_job(
        s, CloneJobInput{DriveKind::partition, volume_source(s, "P"), volume_source(s, "T"), UNIT},
        r, slot, planned);
    EXPECT_EQ(r.lines(),
              (Lines{"❌ Sicherheitsstopp: Ziel ist die Windows-Systempartition — Abbruch."}));
    EXPECT_EQ(volume_bytes(s, "T"), t_before);

    RecordingReporter r2;
    run_clone_job(
        s, CloneJobInput{DriveKind::partition, volume_source(s, "P"), volume_source(s, "S"), UNIT},
        r2, slot, planned);
    EXPECT_EQ(r2.clone_successes(), 1);
    EXPECT_EQ(slice(volume_bytes(s, "S"), 0, 12 * UNIT), volume_bytes(s, "P"));
}

TEST_F(CloneJobTest, VolumeNoLongerMountedIsReadLiveWithoutSnapshot) {
    sys->set_mounted("P", false);
    const DiskSource src = volume_source(*sys, "P");
    clone(DriveKind::partition, src, volume_source(*sys, "T"));
    EXPECT_EQ(rep.lines(),
              (Lines{"Hänge Ziel-Laufwerk T: aus …", DONE_LINE_DISK, VERIFYING, VERIFIED}));
    ASSERT_TRUE(clone_slot.get());
    EXPECT_EQ(call_args(*sys, "open_volume"), (Lines{"P"}));
    EXPECT_TRUE(call_args(*sys, "create_vss_shadow").empty());
    EXPECT_EQ(slice(volume_bytes(*sys, "T"), 0, 12 * UNIT), volume_bytes(*sys, "P"));
}

TEST_F(CloneJobTest, EveryFailedSnapshotMeansALiveCopyAndNoCleanupLine) {
    sys->faults().inject(SimOp::create_vss_shadow, SimFault::fail("Dienst deaktiviert").always());
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    const std::string warn_p =
        "⚠ Schattenkopie für P: fehlgeschlagen (Dienst deaktiviert) — kopiere direkt, Konsistenz "
        "bei aktiv beschriebenem Laufwerk nicht garantiert.";
    const Lines lines = rep.lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], warn_p);
    EXPECT_EQ(lines[4], "Nehme Ziel-Platte (Disk 2) offline …");
    EXPECT_EQ(lines[6], VERIFYING);
    EXPECT_EQ(lines[8], LEFT_OFFLINE);
    ASSERT_TRUE(clone_slot.get());
    EXPECT_TRUE(clone_slot.get()->replace_ranges.empty());
    EXPECT_TRUE(call_args(*sys, "delete_vss_shadow").empty());
    EXPECT_EQ(rep.clone_successes(), 1);
    EXPECT_EQ(slice(read_file(disk_image(2)), 0, 28 * UNIT), read_file(disk_image(1)));
}

// A disk clone of disk 1 onto disk `target` on a fresh machine of its own,
// with the target's listed size and, when given, what its get_size answers.
struct SizedClone {
    SizedClone(std::int64_t target, std::optional<std::int64_t> measured, std::uint64_t dst_listed)
        : s(machine_in(d.path())) {
        if (measured) s.faults().inject(SimOp::get_size, SimFault::returns(*measured));
        dst = disk_source(s, target);
        dst.size = dst_listed;
        before = read_file(dst.path);
        run_clone_job(s, CloneJobInput{DriveKind::disk, disk_source(s, 1), dst, UNIT}, r, slot,
                      planned);
    }
    static std::string machine_in(const std::string& dir) {
        build_machine(dir, test_machine());
        return dir;
    }

    TempDir d;
    SimulatedSystem s;
    DiskSource dst;
    std::string before;  // the target's bytes before the job
    RecordingReporter r;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> planned{7};  // 7: shows that the job wrote it
};

TEST_F(CloneJobTest, CopyLengthIsTheSourceSizeWhateverTheTargetMeasures) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> measured;  // get_size of the target; nullopt: real length
        std::uint64_t dst_listed;
    } cases[] = {
        {"target larger than the source", std::nullopt, 32 * UNIT},
        {"get_size 0: the smaller listed size", 0, 32 * UNIT},
        {"get_size 0, target listed exactly as large", 0, 28 * UNIT},
    };
    for (const Case& c : cases) {
        SizedClone run(2, c.measured, c.dst_listed);
        EXPECT_EQ(run.planned.load(), 28 * UNIT) << c.name;
        EXPECT_EQ(run.r.clone_successes(), 1) << c.name;
        EXPECT_TRUE(run.r.failures().empty()) << c.name;
        EXPECT_EQ(call_args(run.s, "get_size"), (Lines{run.dst.path})) << c.name;
    }
}

TEST_F(CloneJobTest, TargetShorterThanSourceStopsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> measured;
        std::uint64_t dst_listed;
        const char* line;
    } cases[] = {
        // disk 3 really measures 16 units, the source is 28
        {"measured shorter", std::nullopt, 32 * UNIT,
         "❌ Ziel (0.0 GB) ist kleiner als die Quelle (0.0 GB) — Klon nicht möglich, das Ziel "
         "müsste 0.0 GB größer sein — nichts wurde geschrieben."},
        {"cannot be measured, listed shorter", 0, 16 * UNIT,
         "❌ Ziel (0.0 GB) ist kleiner als die Quelle (0.0 GB) — Klon nicht möglich, das Ziel "
         "müsste 0.0 GB größer sein — nichts wurde geschrieben."},
    };
    for (const Case& c : cases) {
        SizedClone run(3, c.measured, c.dst_listed);
        EXPECT_EQ(run.r.failures(), (Lines{c.line})) << c.name;
        EXPECT_FALSE(run.slot.get()) << c.name;
        EXPECT_EQ(run.planned.load(), 0u) << c.name;
        EXPECT_EQ(run.r.clone_successes(), 0) << c.name;
        EXPECT_EQ(read_file(run.dst.path), run.before) << c.name;
        // the clean-up still gives everything back
        EXPECT_EQ(call_args(run.s, "disk_online"), (Lines{"3"})) << c.name;
        EXPECT_EQ(call_args(run.s, "delete_vss_shadow").size(), 2u) << c.name;
        EXPECT_FALSE(run.s.is_offline(3)) << c.name;
    }
}

TEST_F(CloneJobTest, VolumeTargetShorterThanSourceStopsAndUnlocks) {
    // T: (30 units) onto S: (14 units)
    const std::string before = volume_bytes(*sys, "S");
    clone(DriveKind::partition, volume_source(*sys, "T"), volume_source(*sys, "S"));
    const Lines lines = rep.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Hänge Ziel-Laufwerk S: aus …");
    EXPECT_EQ(lines[3].rfind("❌ Ziel (", 0), 0u);
    EXPECT_EQ(lines[4], "🧹 Räume Schattenkopie(n) auf …");
    EXPECT_EQ(volume_bytes(*sys, "S"), before);
    EXPECT_TRUE(sys->locked_volumes().empty());
    EXPECT_TRUE(sys->live_snapshots().empty());
    EXPECT_EQ(rep.clone_successes(), 0);
}

TEST_F(CloneJobTest, CopyThatEndsShortIsNoSuccess) {
    // The source disk's image ends 8 units early, inside Q:, whose snapshot
    // therefore cannot be made: past the image's end the engine reads
    // nothing and stops "normally".
    resize_file(disk_image(1), 20 * UNIT);
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    const Lines lines = rep.lines();
    ASSERT_EQ(lines.size(), 9u);
    // Only the failure: no "✅ Klon fertig" before it.
    EXPECT_EQ(lines[4], "Nehme Ziel-Platte (Disk 2) offline …");
    EXPECT_EQ(lines[5], "❌ Kopie unvollständig: nur " + std::to_string(20 * UNIT) + " von " +
                            std::to_string(28 * UNIT) +
                            " Bytes kopiert — das Ziel enthält eine UNVOLLSTÄNDIGE Kopie und "
                            "sollte nicht verwendet werden.");
    EXPECT_EQ(lines[6], "Nehme Ziel-Platte (Disk 2) wieder online …");
    EXPECT_EQ(lines[7], KEPT_OFFLINE);
    EXPECT_EQ(rep.clone_successes(), 0);
    EXPECT_EQ(done_total.load(), 28 * UNIT);  // the planned length
    EXPECT_TRUE(sys->live_snapshots().empty());
}

TEST_F(CloneJobTest, OfflineFailureCarriesDiskpartsOutputAndStillGoesOnline) {
    const std::string out = "\nDatenträger 2 ist jetzt der gewählte Datenträger.\n\nFehler: E/A.\n";
    sys->faults().inject(SimOp::disk_offline, SimFault::fail(out));
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    const Lines lines = rep.lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "Nehme Ziel-Platte (Disk 2) offline …");
    EXPECT_EQ(lines[5], "❌ Konnte Zielplatte nicht offline nehmen:\n" + out);
    EXPECT_EQ(lines[6], "Nehme Ziel-Platte (Disk 2) wieder online …");
    EXPECT_EQ(lines[7], "🧹 Räume Schattenkopie(n) auf …");
    EXPECT_FALSE(clone_slot.get());
    EXPECT_EQ(done_total.load(), 0u);
    EXPECT_EQ(call_args(*sys, "disk_online"), (Lines{"2"}));
    EXPECT_EQ(call_args(*sys, "delete_vss_shadow").size(), 2u);
}

TEST_F(CloneJobTest, OnlineStepThatCannotRunStopsNeitherCleanupNorSuccess) {
    sys->faults().inject(SimOp::disk_online, SimFault::os_error("diskpart fehlt"));
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    EXPECT_TRUE(rep.failures().empty());
    EXPECT_EQ(rep.lines().back(), "🧹 Räume Schattenkopie(n) auf …");
    EXPECT_EQ(call_args(*sys, "delete_vss_shadow").size(), 2u);
    EXPECT_TRUE(sys->live_snapshots().empty());
    EXPECT_EQ(rep.clone_successes(), 1);
}

TEST_F(CloneJobTest, HandlerLines) {
    struct Case {
        const char* name;
        DriveKind mode;
        SimOp op;
        SimFault fault;
        const char* line;
    } cases[] = {
        {"volume cannot be opened", DriveKind::partition, SimOp::lock_volume_device,
         SimFault::os_error(),
         "❌ Konnte Volume T: nicht oeffnen (Adminrechte? Laufwerk in Benutzung?)"},
        {"volume cannot be dismounted", DriveKind::partition, SimOp::lock_volume_device,
         SimFault::fail(), "❌ Konnte Volume T: nicht aushaengen (evtl. noch in Benutzung)."},
        {"access denied", DriveKind::partition, SimOp::lock_volume_device,
         SimFault::os_error("Zugriff verweigert", true),
         "❌ Zugriff verweigert — als Administrator starten."},
        {"diskpart cannot start", DriveKind::disk, SimOp::disk_offline,
         SimFault::os_error("diskpart: Datei nicht gefunden"), "❌ diskpart: Datei nicht gefunden"},
        {"diskpart runs too long", DriveKind::disk, SimOp::disk_offline,
         SimFault::timeout("diskpart lief länger als 60 s"),
         "❌ Fehler: diskpart lief länger als 60 s"},
    };
    for (const Case& c : cases) {
        TempDir d;
        build_machine(d.path(), test_machine());
        SimulatedSystem s(d.path());
        s.faults().inject(c.op, c.fault);
        const bool disk = c.mode == DriveKind::disk;
        const DiskSource src = disk ? disk_source(s, 1) : volume_source(s, "P");
        const DiskSource dst = disk ? disk_source(s, 2) : volume_source(s, "T");
        const std::string before = source_bytes(s, dst);
        RecordingReporter r;
        EngineSlot<CloneEngine> slot;
        std::atomic<std::uint64_t> planned{0};
        run_clone_job(s, CloneJobInput{c.mode, src, dst, UNIT}, r, slot, planned);
        EXPECT_EQ(r.failures(), (Lines{c.line})) << c.name;
        EXPECT_EQ(r.lines().back(), "🧹 Räume Schattenkopie(n) auf …") << c.name;
        EXPECT_FALSE(slot.get()) << c.name;
        EXPECT_EQ(source_bytes(s, dst), before) << c.name;
        EXPECT_TRUE(s.live_snapshots().empty()) << c.name;
        EXPECT_EQ(call_args(s, "unlock_volume").size(), 0u) << c.name;  // no handle was given
    }
}

TEST_F(CloneJobTest, DeviceErrorDuringTheCopyIsHandledAndCleanedUp) {
    // the target cannot take what it was given (a device that ran full)
    sys->faults().inject(SimOp::flush, SimFault::os_error("T: Gerät voll"));
    clone(DriveKind::partition, volume_source(*sys, "P"), volume_source(*sys, "T"));
    const Lines fails = rep.failures();
    EXPECT_EQ(fails, (Lines{"❌ T: Gerät voll"}));  // an OS error, and no "✅" before it
    EXPECT_TRUE(clone_slot.get());
    EXPECT_EQ(rep.clone_successes(), 0);
    EXPECT_TRUE(sys->locked_volumes().empty());
    EXPECT_TRUE(sys->live_snapshots().empty());
    EXPECT_EQ(done_total.load(), 12 * UNIT);
    // Written before the error: the result screen must not say the target is untouched.
    ASSERT_TRUE(rep.outcome());
    EXPECT_EQ(rep.outcome()->bytes, 12 * UNIT);
}

}  // namespace
}  // namespace velmora::test
