// Two jobs at once on one drive: while a job runs, every other job that
// would read or write one of its drives, from another System on the same
// machine (as another process would), is refused before it does anything,
// and the drive is free again once the first job's clean-up is done.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "job_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// A job on `sys`, run to its end on this thread.
using ClaimJob = std::function<void(SimulatedSystem& sys, RecordingReporter& rep)>;

ClaimJob wipe_job(std::int64_t disk) {
    return [disk](SimulatedSystem& sys, RecordingReporter& rep) {
        EngineSlot<WipeEngine> slot;
        run_wipe_job(sys, WipeJobInput{disk_source(sys, disk), "fast", UNIT}, rep, slot);
    };
}
ClaimJob disk_clone(std::int64_t src, std::int64_t dst) {
    return [src, dst](SimulatedSystem& sys, RecordingReporter& rep) {
        EngineSlot<CloneEngine> slot;
        std::atomic<std::uint64_t> total{0};
        run_clone_job(
            sys, CloneJobInput{DriveKind::disk, disk_source(sys, src), disk_source(sys, dst), UNIT},
            rep, slot, total);
    };
}
ClaimJob volume_clone(const char* src, const char* dst) {
    return [src, dst](SimulatedSystem& sys, RecordingReporter& rep) {
        EngineSlot<CloneEngine> slot;
        std::atomic<std::uint64_t> total{0};
        run_clone_job(sys,
                      CloneJobInput{DriveKind::partition, volume_source(sys, src),
                                    volume_source(sys, dst), UNIT},
                      rep, slot, total);
    };
}

struct ClaimCase {
    const char* what;
    ClaimJob first;
    SimOp first_waits_at;  // the first job is held there, its drives claimed
    ClaimJob second;
    const char* refusal;
};

class DriveClaims : public SimJobTest {};

TEST_F(DriveClaims, ASecondJobOnADriveInUseIsRefusedBeforeItDoesAnything) {
    const ClaimCase cases[] = {
        {"wipe of a disk being wiped", wipe_job(2), SimOp::disk_offline, wipe_job(2),
         "❌ Disk 2 wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"wipe of a running clone's source", disk_clone(1, 2), SimOp::disk_offline, wipe_job(1),
         "❌ Disk 1 wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"clone onto a running clone's target", disk_clone(1, 2), SimOp::disk_offline,
         disk_clone(0, 2), "❌ Disk 2 wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"clone from a disk being wiped", wipe_job(1), SimOp::disk_offline, disk_clone(1, 2),
         "❌ Disk 1 wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"volume clone onto a locked target", volume_clone("P", "T"), SimOp::lock_volume_device,
         volume_clone("Q", "T"),
         "❌ Laufwerk T: wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"volume clone from a running clone's source", volume_clone("Q", "T"),
         SimOp::lock_volume_device, volume_clone("Q", "S"),
         "❌ Laufwerk Q: wird gerade von einem anderen Velmora-Auftrag verwendet."},
        // A volume job names its volume, a disk job its disk: the disk's
        // claim must cover the volumes on it.
        {"wipe of the disk under a running volume clone's target", volume_clone("Q", "T"),
         SimOp::lock_volume_device, wipe_job(2),
         "❌ Laufwerk T: wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"volume clone from a volume of a disk being cloned", disk_clone(1, 2), SimOp::disk_offline,
         volume_clone("Q", "S"),
         "❌ Laufwerk Q: wird gerade von einem anderen Velmora-Auftrag verwendet."},
        {"disk clone onto the disk of a running volume clone's source", volume_clone("Q", "T"),
         SimOp::lock_volume_device, disk_clone(3, 1),
         "❌ Laufwerk Q: wird gerade von einem anderen Velmora-Auftrag verwendet."},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir machine;
        build_machine(machine.path(), test_machine());
        SimulatedSystem one(machine.path());
        one.faults().inject(c.first_waits_at, SimFault::block());
        RecordingReporter first_rep;
        std::thread first([&] { c.first(one, first_rep); });
        ASSERT_TRUE(one.faults().wait_blocked(c.first_waits_at, 20s));

        std::vector<std::string> images;
        for (int n = 0; n < 4; ++n) images.push_back(read_file(one.disk_device_path(n)));
        SimulatedSystem other(machine.path());
        RecordingReporter second_rep;
        c.second(other, second_rep);
        for (std::size_t n = 0; n < images.size(); ++n)
            EXPECT_TRUE(read_file(one.disk_device_path(static_cast<std::int64_t>(n))) == images[n])
                << "disk " << n;
        one.faults().release(c.first_waits_at);
        first.join();

        EXPECT_EQ(second_rep.failures(), std::vector<std::string>{c.refusal});
        ASSERT_TRUE(second_rep.outcome());
        EXPECT_EQ(second_rep.outcome()->result, JobResult::failed);
        // Refused before it took anything offline, locked or snapshotted anything.
        EXPECT_EQ(state_calls(other), std::vector<std::string>{});
        EXPECT_TRUE(first_rep.failures().empty()) << first_rep.failures()[0];
        // Once the first job is done its drives are free again.
        SimulatedSystem later(machine.path());
        RecordingReporter third_rep;
        c.second(later, third_rep);
        EXPECT_TRUE(third_rep.failures().empty()) << third_rep.failures()[0];
    }
}

}  // namespace
}  // namespace velmora::test
