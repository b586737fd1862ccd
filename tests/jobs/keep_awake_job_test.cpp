// Both jobs hold the keep-awake request from their start to their end, on
// every way out, and the wipe records each pass it began.
#include <gtest/gtest.h>

#include <atomic>

#include "job_fixture.h"

namespace velmora::test {
namespace {

class KeepAwakeJobTest : public SimJobTest {};

enum class End { ok, failed, cancelled };

struct AwakeCase {
    const char* name;
    bool wipe;
    End end;
};

TEST_F(KeepAwakeJobTest, HeldWhileTheJobRunsAndReleasedOnEveryWayOut) {
    const AwakeCase cases[] = {
        {"wipe ok", true, End::ok},
        {"wipe failed", true, End::failed},
        {"wipe cancelled", true, End::cancelled},
        {"clone ok", false, End::ok},
        {"clone failed", false, End::failed},
        {"clone cancelled", false, End::cancelled},
    };
    for (const AwakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and system, so the keep-awake counts start at zero and
        // neither an injected fault nor a wiped disk carries over to the next case.
        const std::string folder = dir.path() + "/" + c.name;
        build_machine(folder, test_machine());
        sys = std::make_shared<SimulatedSystem>(folder);
        RecordingReporter r;
        EngineSlot<CloneEngine> cslot;
        EngineSlot<WipeEngine> wslot;
        // The refused offline step makes the job fail before it writes, so this case checks the
        // release on an early way out.
        if (c.end == End::failed) sys->faults().inject(SimOp::disk_offline, SimFault::fail("x"));
        // While the job logs and reports progress, exactly one request is held.
        std::atomic<int> held_checks{0}, wrong{0};
        // Checked at every log line: a request taken late, taken twice or released early makes at
        // least one of these checks count as wrong.
        r.on_log = [&](const std::string&) {
            ++held_checks;
            if (sys->keep_awake_taken() != 1 || sys->keep_awake_released() != 0) ++wrong;
        };
        // The engine is in the slot by the time progress is reported, so the cancel reaches it.
        // Later reports may repeat the call, which only asks for the same stop again.
        r.on_progress = [&](const ProgressCall&) {
            if (c.end != End::cancelled) return;
            if (c.wipe) {
                wslot.cancel();
            } else {
                cslot.cancel();
            }
        };
        if (c.wipe) {
            run_wipe_job(*sys, WipeJobInput{disk_source(*sys, 2), "dod", UNIT}, r, wslot);
        } else {
            run_clone_job(
                *sys,
                CloneJobInput{DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2), UNIT}, r,
                cslot, done_total);
        }
        ASSERT_TRUE(r.outcome());
        const JobResult want = c.end == End::ok       ? JobResult::ok
                               : c.end == End::failed ? JobResult::failed
                                                      : JobResult::cancelled;
        EXPECT_EQ(r.outcome()->result, want);
        // Without this, a job that logged nothing would pass the next check with zero wrong
        // results.
        EXPECT_GT(held_checks.load(), 0);
        EXPECT_EQ(wrong.load(), 0);
        // Read after the job has returned: one request taken and one released, so none is left
        // held.
        EXPECT_EQ(sys->keep_awake_taken(), 1);
        EXPECT_EQ(sys->keep_awake_released(), 1);
    }
}

TEST_F(KeepAwakeJobTest, WipeRecordsEveryPassItBegan) {
    const std::uint64_t size = disk_source(*sys, 2).size;
    wipe(disk_source(*sys, 2), "dod");
    ASSERT_TRUE(rep.outcome());
    const std::vector<PassRecord> passes = rep.outcome()->passes;
    ASSERT_EQ(passes.size(), 3u);
    const PassKind kinds[] = {PassKind::zero, PassKind::one, PassKind::random};
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].kind, kinds[i]);
        // Bytes are recorded for each pass on its own, unlike the progress figure, which runs on
        // over all passes.
        EXPECT_EQ(passes[i].bytes, size) << i;
        EXPECT_GE(passes[i].seconds, 0.0);
    }

    // A cancel in the second pass leaves it short and begins no third.
    RecordingReporter stopped;
    EngineSlot<WipeEngine> slot;
    stopped.on_progress = [&](const ProgressCall& p) {
        // done counts over all passes, so size + UNIT means that the first pass is complete and at
        // least one unit of the second is written.
        if (p.pass_idx == 2 && p.done >= size + UNIT) slot.cancel();
    };
    run_wipe_job(*sys, WipeJobInput{disk_source(*sys, 2), "dod", UNIT}, stopped, slot);
    ASSERT_TRUE(stopped.outcome());
    const JobOutcome out = *stopped.outcome();
    EXPECT_EQ(out.result, JobResult::cancelled);
    // Stops the test here if the count is wrong, because the checks below index both records.
    ASSERT_EQ(out.passes.size(), 2u);
    EXPECT_EQ(out.passes[0].bytes, size);
    // Together with the next check this places the stop inside the pass: more than nothing
    // written, less than the whole disk.
    EXPECT_LT(out.passes[1].bytes, size);
    EXPECT_GT(out.passes[1].bytes, 0u);
}

}  // namespace
}  // namespace velmora::test
