// The jobs' read-back on the simulated machine: a lying target disk is caught
// in clones and wipes, a healthy one passes, the read-back bypasses the cache
// (and a System that cannot bypass it gets no verdict), cancel works while
// reading back, and switched off nothing is read back.
#include <gtest/gtest.h>

#include <memory>

#include "job_fixture.h"
#include "jobs/clone_job.h"
#include "jobs/wipe_job.h"

namespace velmora::test {
namespace {

using Lines = std::vector<std::string>;

// A machine whose disk 2 (the usual target) lands writes in `corrupt` altered.
class VerifyJobTest : public ::testing::Test {
  protected:
    void make(std::vector<ByteRange> corrupt = {}) {
        SimMachine m = test_machine();
        for (SimDisk& d : m.disks)
            if (d.number == 2) d.corrupt_writes = std::move(corrupt);
        build_machine(dir.path(), m);
        sys = std::make_shared<SimulatedSystem>(dir.path());
    }
    void clone(DriveKind mode, const DiskSource& src, const DiskSource& dst, bool verify = true) {
        CloneJobInput in{mode, src, dst, UNIT};
        in.verify = verify;
        run_clone_job(*sys, in, rep(), clone_slot, done_total);
    }
    void wipe(const std::string& method, VerifyPasses verify = VerifyPasses::last) {
        WipeJobInput in{disk_source(*sys, 2), method, UNIT};
        in.verify = verify;
        run_wipe_job(*sys, in, rep(), wipe_slot);
    }
    // Every open of the device `path`, in order.
    std::vector<SimulatedSystem::OpenRecord> opens_of(const std::string& path) const {
        std::vector<SimulatedSystem::OpenRecord> out;
        for (const auto& o : sys->opens())
            if (o.path == path) out.push_back(o);
        return out;
    }
    Lines lines_starting(const std::string& prefix) {
        Lines out;
        for (const std::string& l : rep().lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    TempDir dir;
    std::shared_ptr<SimulatedSystem> sys;
    RecordingReporter& rep() { return *rep_; }
    void fresh_reporter() { rep_ = std::make_unique<RecordingReporter>(); }
    std::unique_ptr<RecordingReporter> rep_ = std::make_unique<RecordingReporter>();
    EngineSlot<CloneEngine> clone_slot;
    EngineSlot<WipeEngine> wipe_slot;
    std::atomic<std::uint64_t> done_total{0};
};

TEST_F(VerifyJobTest, CloneReadBackCatchesALyingTargetAndPassesAHealthyOne) {
    struct Case {
        DriveKind mode;
        std::vector<ByteRange> corrupt;  // on disk 2
        std::uint64_t first_bad;         // the first differing byte of the target; 0: healthy
    } cases[] = {
        {DriveKind::disk, {}, 0},
        {DriveKind::disk, {{5 * UNIT + 100, 3}}, 5 * UNIT + 100},
        {DriveKind::partition, {}, 0},
        // T starts 1 UNIT into disk 2: volume offset 3 UNIT + 7
        {DriveKind::partition, {{4 * UNIT + 7, 1}}, 3 * UNIT + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(drive_kind_name(c.mode)) +
                     (c.first_bad ? " corrupt" : " healthy"));
        fresh_reporter();
        make(c.corrupt);
        if (c.mode == DriveKind::disk) {
            clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
        } else {
            clone(DriveKind::partition, volume_source(*sys, "P"), volume_source(*sys, "T"));
        }
        const JobOutcome out = rep().outcome().value();
        EXPECT_EQ(rep().verify_labels(), (Lines{"Prüfe Kopie …"}));
        ASSERT_FALSE(rep().verify_progress_calls().empty());
        if (c.first_bad == 0) {
            EXPECT_EQ(out.result, JobResult::ok);
            EXPECT_EQ(out.verify, VerifyState::passed);
            EXPECT_EQ(rep().clone_successes(), 1);
            EXPECT_TRUE(rep().failures().empty());
            EXPECT_EQ(lines_starting("✅ Kopie überprüft").size(), 1u);
        } else {
            EXPECT_EQ(out.result, JobResult::failed);
            EXPECT_EQ(out.verify, VerifyState::failed);
            EXPECT_EQ(out.mismatches, 1u);
            EXPECT_EQ(out.first_mismatch, c.first_bad);
            EXPECT_EQ(rep().clone_successes(), 0);
            EXPECT_EQ(rep().failures(),
                      (Lines{"❌ Überprüfung fehlgeschlagen: 1 Block weicht ab, erster bei Byte " +
                             std::to_string(c.first_bad) +
                             " (Kopie) — das Ziel enthält NICHT, was geschrieben wurde."}));
        }
        // The read-back came past the cache: in disk mode a second, read-only
        // handle; in partition mode the locked handle itself was uncached.
        if (c.mode == DriveKind::disk) {
            // (The first open only asks the target's sector size.)
            const auto opens = opens_of(sys->disk_device_path(2));
            ASSERT_EQ(opens.size(), 3u);
            EXPECT_FALSE(opens[0].write);
            EXPECT_TRUE(opens[1].write);
            EXPECT_FALSE(opens[2].write);
            EXPECT_TRUE(opens[2].uncached);
        } else {
            const auto opens = opens_of(sys->volume_device_path("T"));
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_TRUE(opens[0].write);
            EXPECT_TRUE(opens[0].uncached);
        }
        EXPECT_EQ(sys->open_handles(), 0);
        EXPECT_TRUE(sys->locked_volumes().empty());
    }
}

// A chunk that holds unreadable source sectors is still checked where it is
// readable: a write that landed altered beside them is caught; without one
// the copy passes, with the zeros in the unreadable sectors left unchecked.
TEST_F(VerifyJobTest, CloneReadBackChecksTheReadablePartsOfAChunkWithUnreadableSectors) {
    for (const bool lying : {true, false}) {
        SCOPED_TRACE(lying ? "altered write beside them" : "healthy target");
        fresh_reporter();
        SimMachine m = test_machine();
        for (SimDisk& d : m.disks) {
            if (d.number == 1) d.bad_ranges = {{5 * UNIT + 1024, 512}};
            if (d.number == 2 && lying) d.corrupt_writes = {{5 * UNIT + 8192, 3}};
        }
        TempDir machine;
        build_machine(machine.path(), m);
        sys = std::make_shared<SimulatedSystem>(machine.path());
        clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
        const JobOutcome out = rep().outcome().value();
        EXPECT_EQ(out.unreadable, (std::vector<ByteRange>{{5 * UNIT + 1024, 512}}));
        EXPECT_EQ(out.verify, lying ? VerifyState::failed : VerifyState::passed);
        EXPECT_EQ(out.result, lying ? JobResult::failed : JobResult::ok);
        EXPECT_EQ(out.mismatches, lying ? 1u : 0u);
        sys.reset();
    }
}

TEST_F(VerifyJobTest, WipeReadsBackTheLastPassOfEachMethod) {
    const char* methods[] = {"fast", "dod", "paranoid"};
    const int n_passes[] = {1, 3, 7};
    for (int i = 0; i < 3; ++i) {
        for (bool lying : {false, true}) {
            const std::string method = methods[i];
            SCOPED_TRACE(method + (lying ? " corrupt" : " healthy"));
            fresh_reporter();
            make(lying ? std::vector<ByteRange>{{9 * UNIT + 42, 1}} : std::vector<ByteRange>{});
            wipe(method);
            const JobOutcome out = rep().outcome().value();
            const std::string last = "Durchgang " + std::to_string(n_passes[i]);
            EXPECT_EQ(rep().verify_labels(), (Lines{"Prüfe " + last + " …"}));
            if (!lying) {
                EXPECT_EQ(out.result, JobResult::ok);
                EXPECT_EQ(out.verify, VerifyState::passed);
                EXPECT_EQ(rep().wipe_successes(), 1);
                EXPECT_TRUE(rep().failures().empty());
            } else {
                EXPECT_EQ(out.result, JobResult::failed);
                EXPECT_EQ(out.verify, VerifyState::failed);
                EXPECT_EQ(out.mismatches, 1u);
                // Against the fill byte the very byte; against hashes its chunk.
                const std::uint64_t bad = method == "fast" ? 9 * UNIT + 42 : 9 * UNIT;
                EXPECT_EQ(out.first_mismatch, bad);
                EXPECT_EQ(rep().wipe_successes(), 0);
                ASSERT_EQ(rep().failures().size(), 1u);
                EXPECT_EQ(rep().failures()[0].rfind(
                              "❌ Überprüfung fehlgeschlagen: 1 Block weicht ab, erster bei Byte " +
                                  std::to_string(bad) + " (" + last + ")",
                              0),
                          0u);
            }
            const auto opens = opens_of(sys->disk_device_path(2));
            ASSERT_EQ(opens.size(), 2u);
            EXPECT_TRUE(opens[1].uncached);
            EXPECT_FALSE(opens[1].write);
            EXPECT_FALSE(sys->is_offline(2));
            EXPECT_EQ(sys->open_handles(), 0);
        }
    }
}

TEST_F(VerifyJobTest, WipeWithEveryPassCheckedStopsAtTheFirstBadPass) {
    make();
    wipe("dod", VerifyPasses::all);
    // zeros, 0xFF bytes and the random pass: each against what it wrote
    EXPECT_EQ(rep().verify_labels(),
              (Lines{"Prüfe Durchgang 1 …", "Prüfe Durchgang 2 …", "Prüfe Durchgang 3 …"}));
    EXPECT_EQ(rep().outcome()->verify, VerifyState::passed);
    EXPECT_EQ(rep().wipe_successes(), 1);

    fresh_reporter();
    TempDir other;
    SimMachine m = test_machine();
    for (SimDisk& d : m.disks)
        if (d.number == 2) d.corrupt_writes = {{0, 1}};
    build_machine(other.path(), m);
    sys = std::make_shared<SimulatedSystem>(other.path());
    wipe("dod", VerifyPasses::all);
    EXPECT_EQ(rep().verify_labels(), (Lines{"Prüfe Durchgang 1 …"}));
    EXPECT_TRUE(lines_starting("Durchgang 2/").empty());
    EXPECT_EQ(rep().outcome()->result, JobResult::failed);
    EXPECT_EQ(rep().outcome()->first_mismatch, 0u);
    EXPECT_FALSE(sys->is_offline(2));
}

TEST_F(VerifyJobTest, AReadBackThroughTheCacheIsNoVerification) {
    make();
    // A System that ignores the request to bypass the cache: the check refuses
    // the handle, and the job ends failed instead of "verified".
    sys->set_honour_uncached(false);
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    EXPECT_EQ(rep().outcome()->verify, VerifyState::failed);
    EXPECT_EQ(rep().outcome()->result, JobResult::failed);
    EXPECT_EQ(rep().clone_successes(), 0);
    ASSERT_EQ(rep().failures().size(), 1u);
    EXPECT_NE(rep().failures()[0].find("Zwischenspeicher"), std::string::npos);

    fresh_reporter();
    wipe("fast");
    EXPECT_EQ(rep().outcome()->verify, VerifyState::failed);
    EXPECT_EQ(rep().wipe_successes(), 0);
    EXPECT_FALSE(sys->is_offline(2));
}

TEST_F(VerifyJobTest, CancelDuringTheReadBackEndsTheJobAsCancelled) {
    make();
    rep().on_log = [&](const std::string& l) {
        if (l == "Prüfe Kopie …") clone_slot.cancel();
    };
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    EXPECT_EQ(rep().outcome()->result, JobResult::cancelled);
    EXPECT_EQ(rep().outcome()->verify, VerifyState::not_checked);
    EXPECT_EQ(rep().clone_successes(), 0);
    EXPECT_EQ(lines_starting("Überprüfung abgebrochen").size(), 1u);
    EXPECT_EQ(sys->open_handles(), 0);

    fresh_reporter();
    rep().on_log = [&](const std::string& l) {
        if (l == "Prüfe Durchgang 3 …") wipe_slot.cancel();
    };
    wipe("dod");
    EXPECT_EQ(rep().outcome()->result, JobResult::cancelled);
    EXPECT_EQ(rep().wipe_successes(), 0);
    EXPECT_EQ(lines_starting("Überprüfung abgebrochen").size(), 1u);
    EXPECT_FALSE(sys->is_offline(2));
}

TEST_F(VerifyJobTest, SwitchedOffNothingIsReadBack) {
    // A lying disk goes unnoticed then: the job cannot tell, and says so by
    // leaving the outcome "not checked".
    make({{5 * UNIT, 8}});
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2), false);
    EXPECT_EQ(rep().outcome()->result, JobResult::ok);
    EXPECT_EQ(rep().outcome()->verify, VerifyState::not_checked);
    EXPECT_TRUE(rep().verify_labels().empty());
    EXPECT_TRUE(lines_starting("Prüfe").empty());
    EXPECT_EQ(opens_of(sys->disk_device_path(2)).size(), 2u);  // sector size, then the copy

    fresh_reporter();
    wipe("dod", VerifyPasses::none);
    EXPECT_EQ(rep().outcome()->result, JobResult::ok);
    EXPECT_EQ(rep().outcome()->verify, VerifyState::not_checked);
    EXPECT_TRUE(lines_starting("Prüfe").empty());
}

}  // namespace
}  // namespace velmora::test
