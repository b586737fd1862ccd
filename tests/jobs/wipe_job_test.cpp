// The wipe job end to end on the simulated machine: each method's bytes, the
// log, the safety stop and the clean-up.
#include "jobs/wipe_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "engines/wipe_methods.h"
#include "job_fixture.h"

namespace velmora::test {
namespace {

using Lines = std::vector<std::string>;

// Each test runs run_wipe_job against simulated disks backed by image files, then checks the
// reported lines, the recorded system calls and, in most tests, the bytes left in the image. Tests
// of a single run use the fixture's sys, rep and wipe_slot through wipe(), while the table-driven
// ones build a machine, reporter and slot per case so that nothing carries over. Faults are
// injected, and targets altered, before the job starts. A slot that is still empty afterwards
// shows that the job stopped before an engine was put there.
class WipeJobTest : public SimJobTest {};

// How much of `bytes` is made of `value` alone.
bool all_bytes(const std::string& bytes, char value) {
    // An empty string also gives npos and so counts as filled; where that matters, the size has to
    // be asserted first.
    return bytes.find_first_not_of(value) == std::string::npos;
}

TEST_F(WipeJobTest, EachMethodOverwritesTheWholeDisk) {
    struct Case {
        const char* method;
        int passes;
    } cases[] = {{"fast", 1}, {"dod", 3}, {"paranoid", 7}};
    for (const Case& c : cases) {
        // A new directory and machine per method: a shared one would start the next case on a
        // wiped disk and with the earlier calls still recorded.
        TempDir d;
        build_machine(d.path(), test_machine());
        SimulatedSystem s(d.path());
        const DiskSource target = disk_source(s, 2);
        RecordingReporter r;
        EngineSlot<WipeEngine> slot;
        run_wipe_job(s, WipeJobInput{target, c.method, UNIT}, r, slot);

        const std::string wiped = read_file(target.path);
        // Besides catching an image that grew or shrank, this keeps the block loop below from
        // passing by running zero times.
        ASSERT_EQ(wiped.size(), 32 * UNIT) << c.method;
        // Only the last pass is visible in the final image. "fast" ends in zeros, the other two in
        // random data, where a 4 KiB block of zeros is too improbable to occur by chance and so
        // means a stretch the random pass missed.
        if (std::string(c.method) == "fast") {
            EXPECT_TRUE(all_bytes(wiped, '\0')) << c.method;
        } else {
            // random data: no 4 KiB block of the disk is left all zero
            for (std::uint64_t off = 0; off < wiped.size(); off += 4096)
                ASSERT_FALSE(all_bytes(slice(wiped, off, 4096), '\0')) << c.method << " " << off;
        }
        // The five lines besides the passes are offline, read-back start, read-back result,
        // summary and online. That makes 6 lines for "fast", 8 for "dod" and 12 for "paranoid";
        // the checks below index from both ends and rely on this count.
        const Lines lines = r.lines();
        // One line per pass, and the last pass read back by default.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.passes) + 5) << c.method;
        EXPECT_EQ(lines.front(), "Nehme Platte (Disk 2) offline …");
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the line is left open.
        EXPECT_EQ(lines[1].rfind("Durchgang 1/" + std::to_string(c.passes) + ": ", 0), 0u);
        const std::string last = "Durchgang " + std::to_string(c.passes);
        // For "dod" the eight lines put the passes at 1 to 3, this line at 4, the read-back result
        // at 5, the summary at 6 and the online line at 7.
        EXPECT_EQ(lines[lines.size() - 4], "Prüfe " + last + " …");
        EXPECT_EQ(lines[lines.size() - 3].rfind("✅ " + last + " überprüft (", 0), 0u);
        EXPECT_EQ(lines[lines.size() - 2],
                  "✅ Sicheres Löschen abgeschlossen (" + std::to_string(c.passes) +
                      (c.passes == 1 ? " Durchgang" : " Durchgänge") + " à 0.00 GB).");
        EXPECT_EQ(lines.back(), "Nehme Platte (Disk 2) wieder online …");
        EXPECT_EQ(r.wipe_successes(), 1) << c.method;
        ASSERT_TRUE(slot.get());
        // The engine stays in the slot after the job has returned, so its pass count can still be
        // read here.
        EXPECT_EQ(slot.get()->passes, find_wipe_method(c.method)->passes);
        const auto progress = r.progress();
        ASSERT_FALSE(progress.empty());
        // done runs on across passes instead of restarting: three passes over 32 UNIT end at 96
        // UNIT. The read-back adds nothing to it.
        EXPECT_EQ(progress.back().done, 32 * UNIT * static_cast<std::uint64_t>(c.passes));
        EXPECT_EQ(progress.back().pass_idx, c.passes);
        // The whole list is compared, so an extra call, a missing one or a swapped order fails.
        EXPECT_EQ(state_calls(s), (Lines{"disk_offline 2", "disk_online 2"})) << c.method;
        EXPECT_FALSE(s.is_offline(2));
    }
}

TEST_F(WipeJobTest, DodWritesZerosThenOnesThenRandom) {
    std::vector<std::string> seen;
    const std::string path = disk_image(3);
    // The hook runs while the job is still writing and has to be set before wipe(). Three passes
    // over 16 UNIT end at 16, 32 and 48 UNIT, the multiples the test below picks out, so each pass
    // leaves one snapshot.
    rep.on_progress = [&](const ProgressCall& c) {
        // at the end of each pass, look at what the disk holds
        if (c.done % (16 * UNIT) == 0) seen.push_back(read_file(path));
    };
    wipe(disk_source(*sys, 3), "dod");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(all_bytes(seen[0], '\0'));
    EXPECT_TRUE(all_bytes(seen[1], '\xFF'));
    EXPECT_FALSE(all_bytes(seen[2], '\0'));
    EXPECT_FALSE(all_bytes(seen[2], '\xFF'));
    // Nothing may write after the last pass; the read-back must leave the image as the third
    // snapshot saw it.
    EXPECT_EQ(read_file(path), seen[2]);
}

TEST_F(WipeJobTest, TargetThatIsTheFreshBootDiskStops) {
    const DiskSource target = disk_source(*sys, 2);
    // target was filled in before this call, so the stop can only come from asking the system
    // again when the job runs.
    sys->set_boot_disk(2);  // changed since the list was built
    const std::string before = read_file(target.path);
    wipe(target, "fast");
    EXPECT_EQ(rep.lines(),
              (Lines{"❌ Sicherheitsstopp: Zielplatte ist die Windows-Systemplatte — Abbruch.",
                     "Nehme Platte (Disk 2) wieder online …"}));
    // The clean-up brings the disk online even though it was never taken offline: it depends on a
    // valid disk number, not on how far the job got.
    EXPECT_EQ(call_args(*sys, "disk_online"), (Lines{"2"}));
    EXPECT_TRUE(call_args(*sys, "disk_offline").empty());
    EXPECT_FALSE(wipe_slot.get());
    EXPECT_EQ(read_file(target.path), before);
}

TEST_F(WipeJobTest, OfflineFailureShowsDiskpartsFullOutput) {
    const std::string out = "Zeile 1\nZeile 2: Der Datenträger wird verwendet.\n";
    // The text has two lines and a trailing newline, and all of it must arrive inside one reported
    // line, unshortened.
    sys->faults().inject(SimOp::disk_offline, SimFault::fail(out));
    const std::string before = read_file(disk_image(2));
    wipe(disk_source(*sys, 2), "dod");
    EXPECT_EQ(rep.lines(), (Lines{"Nehme Platte (Disk 2) offline …",
                                  "❌ Konnte Platte nicht offline nehmen:\n" + out,
                                  "Nehme Platte (Disk 2) wieder online …"}));
    EXPECT_FALSE(wipe_slot.get());
    EXPECT_EQ(read_file(disk_image(2)), before);
}

// A disk that fails after it was written to: the outcome counts what was
// written, so the result screen does not call the disk untouched.
TEST_F(WipeJobTest, ErrorAfterWritingKeepsTheBytesWritten) {
    // The fault hits the flush, after the single pass has written all 32 UNIT; the job fails but
    // the count must stay.
    sys->faults().inject(SimOp::flush, SimFault::os_error("Gerät entfernt"));
    wipe(disk_source(*sys, 2), "fast");
    EXPECT_EQ(rep.failures(), (Lines{"❌ Gerät entfernt"}));
    ASSERT_TRUE(rep.outcome());
    EXPECT_EQ(rep.outcome()->result, JobResult::failed);
    EXPECT_EQ(rep.outcome()->bytes, 32 * UNIT);
}

TEST_F(WipeJobTest, UnmeasurableDiskIsWipedOverItsListedSize) {
    // With the size query failing, the job falls back on the size in the DiskSource.
    sys->faults().inject(SimOp::get_size, SimFault::fail());
    DiskSource target = disk_source(*sys, 2);
    target.size = 20 * UNIT;  // the listed size, here shorter than the image
    const std::string before = read_file(target.path);
    wipe(target, "fast");
    ASSERT_TRUE(wipe_slot.get());
    EXPECT_EQ(wipe_slot.get()->total, 20 * UNIT);
    const std::string after = read_file(target.path);
    EXPECT_TRUE(all_bytes(slice(after, 0, 20 * UNIT), '\0'));
    // The image holds 32 UNIT but only 20 are listed, so the last 12 must keep their old bytes.
    EXPECT_EQ(slice(after, 20 * UNIT, 12 * UNIT), slice(before, 20 * UNIT, 12 * UNIT));
    EXPECT_EQ(rep.wipe_successes(), 1);
}

TEST_F(WipeJobTest, NothingToWipeIsNoSuccess) {
    // The query fails and the listed size is zero, so no length is left to wipe; a run over zero
    // bytes must not be reported as a success.
    sys->faults().inject(SimOp::get_size, SimFault::fail());
    DiskSource target = disk_source(*sys, 2);
    target.size = 0;
    wipe(target, "fast");
    EXPECT_EQ(rep.failures(),
              (Lines{"❌ Größe der Platte unbekannt — Abbruch, nichts wurde gelöscht."}));
    EXPECT_FALSE(wipe_slot.get());
    EXPECT_EQ(rep.wipe_successes(), 0);
    EXPECT_EQ(call_args(*sys, "disk_online"), (Lines{"2"}));
}

TEST_F(WipeJobTest, OnlineStepThatCannotRunStillEndsInSuccess) {
    // The time-out comes after the wipe has finished, so it may only produce a warning: no
    // failure, and the success still counts.
    sys->faults().inject(SimOp::disk_online, SimFault::timeout());
    wipe(disk_source(*sys, 2), "fast");
    EXPECT_TRUE(rep.failures().empty());
    // Said, never ignored: the wipe itself is done.
    EXPECT_EQ(rep.lines().back(),
              "⚠ Platte (Disk 2) konnte nicht online geschaltet werden: Zeitlimit überschritten");
    EXPECT_EQ(rep.wipe_successes(), 1);
}

TEST_F(WipeJobTest, HandlerLinesAndBadInputs) {
    struct Case {
        const char* name;
        // Changes the machine, the target or the method name just before the run; each row spoils
        // one of them.
        std::function<void(SimulatedSystem&, DiskSource&, std::string&)> setup;
        Lines failures;
        bool online;  // whether the clean-up brings a disk online
    } cases[] = {
        {"diskpart cannot start",
         [](SimulatedSystem& s, DiskSource&, std::string&) {
             // An OS error is shown with its bare message, whereas the time-out in the next row
             // gets "Fehler:" in front.
             s.faults().inject(SimOp::disk_offline, SimFault::os_error("diskpart fehlt"));
         },
         {"❌ diskpart fehlt"},
         true},
        {"diskpart time-out",
         [](SimulatedSystem& s, DiskSource&, std::string&) {
             s.faults().inject(SimOp::disk_offline, SimFault::timeout("Zeitlimit"));
         },
         {"❌ Fehler: Zeitlimit"},
         true},
        {"path that is not the disk's",
         [](SimulatedSystem&, DiskSource& t, std::string&) {
             // a path of the machine that names no disk
             t.path += ".fehlt";
         },
         {"❌ Gerätepfad der Platte passt nicht zu Disk 2 — Abbruch."},
         true},
        {"no disk number",
         [](SimulatedSystem&, DiskSource& t, std::string&) { t.extra.erase("number"); },
         {"❌ Platte hat keine gültige Datenträgernummer — Abbruch, nichts wurde gelöscht."},
         false},
        {"negative disk number",
         [](SimulatedSystem&, DiskSource& t, std::string&) {
             // A number that is present but negative is treated like a missing one: same message,
             // and no disk to bring online.
             t.extra["number"] = std::int64_t{-1};
         },
         {"❌ Platte hat keine gültige Datenträgernummer — Abbruch, nichts wurde gelöscht."},
         false},
        {"unknown method",
         [](SimulatedSystem&, DiskSource&, std::string& m) { m = "schnell"; },
         {"❌ Unbekannte Löschmethode „schnell“ — Abbruch."},
         true},
    };
    for (const Case& c : cases) {
        TempDir d;
        build_machine(d.path(), test_machine());
        SimulatedSystem s(d.path());
        DiskSource target = disk_source(s, 2);
        std::string method = "dod";
        c.setup(s, target, method);
        const std::string before = read_file(disk_image(2));
        RecordingReporter r;
        EngineSlot<WipeEngine> slot;
        run_wipe_job(s, WipeJobInput{target, method, UNIT}, r, slot);
        EXPECT_EQ(r.failures(), c.failures) << c.name;
        EXPECT_EQ(call_args(s, "disk_online").size(), c.online ? 1u : 0u) << c.name;
        EXPECT_FALSE(slot.get()) << c.name;
        EXPECT_EQ(read_file(disk_image(2)), before) << c.name;
        EXPECT_FALSE(s.is_offline(2)) << c.name;
    }
}

TEST_F(WipeJobTest, DiskThatCannotBeOpenedIsAnOsError) {
    // the image vanishes while the disk is offline
    sys->faults().inject(SimOp::open_disk, SimFault::block());
    // The job needs its own thread because the blocked open would otherwise hold up the test
    // itself.
    std::thread job([&] { wipe(disk_source(*sys, 2), "fast"); });
    ASSERT_TRUE(sys->faults().wait_blocked(SimOp::open_disk, std::chrono::seconds(10)));
    // Removed only once the job is known to be waiting in open_disk, so the earlier steps still
    // find the image and the open itself fails.
    std::filesystem::remove(disk_image(2));
    sys->faults().release(SimOp::open_disk);
    // Joined before the reporter is read, so that all lines, including those of the clean-up, are
    // in.
    job.join();
    const Lines fails = rep.failures();
    ASSERT_EQ(fails.size(), 1u);
    // The "Fehler:" form is the one a time-out gets; a failed open must appear as an OS error that
    // names the path.
    EXPECT_EQ(fails[0].find("❌ Fehler:"), std::string::npos) << fails[0];
    EXPECT_NE(fails[0].find(disk_image(2)), std::string::npos) << fails[0];
    EXPECT_EQ(rep.lines().back(), "Nehme Platte (Disk 2) wieder online …");
    EXPECT_EQ(rep.wipe_successes(), 0);
}

}  // namespace
}  // namespace velmora::test
