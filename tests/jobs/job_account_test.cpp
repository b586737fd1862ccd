// What a job's outcome says it did, whatever the result: the bytes it wrote
// before a failure, and the warning a cancelled copy leaves in its report.
#include <gtest/gtest.h>

#include <algorithm>

#include "job_fixture.h"

namespace velmora::test {
namespace {

class JobAccount : public SimJobTest {};

// The flush after the last write fails (a full device): every byte was
// written, none of it counts as done, and the outcome still says how many.
TEST(JobBytes, AreWhatWasWrittenAlsoWhenTheJobFails) {
    using JobRun = void (*)(SimulatedSystem&, RecordingReporter&);
    struct Case {
        const char* what;
        JobRun run;
        std::uint64_t written;
    };
    const Case cases[] = {
        {"disk clone",
         [](SimulatedSystem& sys, RecordingReporter& rep) {
             EngineSlot<CloneEngine> slot;
             std::atomic<std::uint64_t> total{0};
             run_clone_job(sys, {DriveKind::disk, disk_source(sys, 1), disk_source(sys, 2), UNIT},
                           rep, slot, total);
         },
         28 * UNIT},
        {"volume clone",
         [](SimulatedSystem& sys, RecordingReporter& rep) {
             EngineSlot<CloneEngine> slot;
             std::atomic<std::uint64_t> total{0};
             run_clone_job(
                 sys,
                 {DriveKind::partition, volume_source(sys, "Q"), volume_source(sys, "T"), UNIT},
                 rep, slot, total);
         },
         8 * UNIT},
        {"wipe",
         [](SimulatedSystem& sys, RecordingReporter& rep) {
             EngineSlot<WipeEngine> slot;
             run_wipe_job(sys, {disk_source(sys, 2), "fast", UNIT}, rep, slot);
         },
         32 * UNIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        build_machine(dir.path(), test_machine());
        SimulatedSystem sys(dir.path());
        sys.faults().inject(SimOp::flush, SimFault::fail().always());
        RecordingReporter rep;
        c.run(sys, rep);
        ASSERT_TRUE(rep.outcome());
        EXPECT_EQ(rep.outcome()->result, JobResult::failed);
        EXPECT_EQ(rep.outcome()->bytes, c.written);
    }
}

// A copy cancelled in its middle: the target holds part of a copy, and the
// report's list of warnings says so.
TEST_F(JobAccount, ACancelledCloneWarnsOfTheIncompleteCopy) {
    rep.on_progress = [this](const ProgressCall& p) {
        if (p.done == 2 * UNIT) clone_slot.cancel();
    };
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    ASSERT_TRUE(rep.outcome());
    EXPECT_EQ(rep.outcome()->result, JobResult::cancelled);
    const std::vector<std::string> problems = rep.outcome()->problems;
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
        return p.find("UNVOLLSTÄNDIGE Kopie") != std::string::npos;
    })) << testing::PrintToString(problems);
}

}  // namespace
}  // namespace velmora::test
