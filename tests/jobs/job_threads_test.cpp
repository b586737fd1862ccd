// The jobs as the window runs them: on a detached thread that holds its own
// references, with "Abbrechen" clicked from another thread through the slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/memory_device.h"
#include "job_fixture.h"
#include "jobs/clone_job.h"
#include "jobs/engine_slot.h"
#include "jobs/wipe_job.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Forwards to a RecordingReporter and says when the job thread has let go of it.
class LastReference final : public JobReporter {
  public:
    // The promise is moved in, so a test must take its future before it builds this object.
    LastReference(std::shared_ptr<RecordingReporter> inner, std::promise<void> gone)
        : inner_(std::move(inner)), gone_(std::move(gone)) {}
    // Runs when the last shared_ptr to this object goes. The test may wake before the members are
    // destroyed, so it keeps its own reference to the inner reporter and reads the results from
    // there.
    ~LastReference() override { gone_.set_value(); }
    void log(const std::string& msg) override { inner_->log(msg); }
    void clone_progress(std::uint64_t d, std::uint64_t t, double s) override {
        inner_->clone_progress(d, t, s);
    }
    void wipe_progress(std::uint64_t d, std::uint64_t t, double s, int i, int n) override {
        inner_->wipe_progress(d, t, s, i, n);
    }
    void clone_succeeded() override { inner_->clone_succeeded(); }
    void wipe_succeeded() override { inner_->wipe_succeeded(); }

  private:
    std::shared_ptr<RecordingReporter> inner_;
    std::promise<void> gone_;
};

// Holds the job at its first progress report until the test has clicked.
class ClickDuringCopy {
  public:
    // The callback captures this, so the object must stay in place until the job's last report.
    // The flag sits behind a shared_ptr because std::function needs a copyable callable and an
    // atomic cannot be copied.
    explicit ClickDuringCopy(RecordingReporter& rep) {
        rep.on_progress = [first = std::make_shared<std::atomic<bool>>(true),
                           done = done_.get_future().share(), this](const ProgressCall&) {
            // Only the first report may set the promise, since a second set_value would throw.
            // Once done_ is set, later reports pass the wait at once.
            if (first->exchange(false)) reached_.set_value();
            done.wait();
        };
    }
    template <class F>
    void at_first_chunk(F click) {
        ASSERT_EQ(reached_.get_future().wait_for(20s), std::future_status::ready);
        click();
        // Set after the click has returned, so the copy goes on only when the cancel is already in
        // place.
        done_.set_value();
    }

  private:
    std::promise<void> reached_;
    std::promise<void> done_;
};

TEST(EngineSlot, CancelReachesOnlyAnEngineThatIsThere) {
    EngineSlot<WipeEngine> slot;
    EXPECT_FALSE(slot.get());
    EXPECT_FALSE(slot.cancel());
    // Neither engine is run in this test, so an empty device is enough.
    MemoryDevice dev({});
    auto first = std::make_shared<WipeEngine>(dev, 0, std::vector<PassKind>{PassKind::zero});
    slot.set(first);
    EXPECT_TRUE(slot.cancel());
    EXPECT_TRUE(first->cancel.load());
    auto second = std::make_shared<WipeEngine>(dev, 0, std::vector<PassKind>{PassKind::zero});
    slot.set(second);
    EXPECT_FALSE(second->cancel.load());  // a new engine starts clear
    EXPECT_EQ(slot.get(), second);
}

class JobThreads : public SimJobTest {};

TEST_F(JobThreads, CancelFromTheWindowThreadStopsARunningCopy) {
    auto inner = std::make_shared<RecordingReporter>();
    ClickDuringCopy click(*inner);
    std::promise<void> gone;
    auto gone_f = gone.get_future();
    auto slot = std::make_shared<EngineSlot<CloneEngine>>();
    auto total = std::make_shared<std::atomic<std::uint64_t>>(0);
    // The LastReference is handed over as a temporary, so the test holds no reference that would
    // delay its destructor. Slot and total are shared because the test still reads them after the
    // detached thread has dropped its own references.
    start_clone_job(
        sys, CloneJobInput{DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2), UNIT},
        std::make_shared<LastReference>(inner, std::move(gone)), slot, total);

    EXPECT_TRUE(slot->worker_running());  // set before the thread could start
    click.at_first_chunk([&] {
        EXPECT_TRUE(slot->worker_running());
        EXPECT_TRUE(slot->cancel());
    });
    ASSERT_EQ(gone_f.wait_for(20s), std::future_status::ready);
    // Cleared before the thread lets go of its references.
    EXPECT_FALSE(slot->worker_running());

    const auto lines = inner->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "⚠ Abgebrochen. Ziel enthält jetzt eine UNVOLLSTÄNDIGE Kopie und sollte "
                        "nicht verwendet werden, bevor der Klon wiederholt wurde."),
              lines.end());
    EXPECT_EQ(inner->clone_successes(), 0);
    // 28 units is the length of disk 1. The last report lies short of it, while the total checked
    // next holds the planned length, not the bytes copied.
    EXPECT_LT(inner->progress().back().done, 28 * UNIT);
    EXPECT_EQ(total->load(), 28 * UNIT);
    // The copied first sectors carry the source's disk signature: the target
    // stays offline, and the job says so.
    EXPECT_TRUE(sys->is_offline(2));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("⚠ Zielplatte (Disk 2) ist offline geblieben:", 0) == 0;
    }));
    EXPECT_TRUE(sys->live_snapshots().empty());
}

TEST_F(JobThreads, CancelFromTheWindowThreadStopsARunningWipe) {
    auto inner = std::make_shared<RecordingReporter>();
    ClickDuringCopy click(*inner);
    std::promise<void> gone;
    auto gone_f = gone.get_future();
    auto slot = std::make_shared<EngineSlot<WipeEngine>>();
    // Read before the job starts, as the state to compare with once the wipe has been stopped.
    const std::string before = read_file(disk_image(2));
    start_wipe_job(sys, WipeJobInput{disk_source(*sys, 2), "paranoid", UNIT},
                   std::make_shared<LastReference>(inner, std::move(gone)), slot);

    click.at_first_chunk([&] { EXPECT_TRUE(slot->cancel()); });
    ASSERT_EQ(gone_f.wait_for(20s), std::future_status::ready);

    const auto lines = inner->lines();
    // Guards the index of the second-to-last line, which would wrap around on an empty list.
    ASSERT_GE(lines.size(), 4u);
    // The cancel line comes before the online line, because putting the disk back online is
    // clean-up that follows the stopped wipe.
    EXPECT_EQ(lines[lines.size() - 2].rfind("Abgebrochen. Die bereits überschriebenen", 0), 0u);
    EXPECT_EQ(lines.back(), "Nehme Platte (Disk 2) wieder online …");
    EXPECT_EQ(inner->wipe_successes(), 0);
    // Passes count from 1, so the stop fell in the first one.
    EXPECT_EQ(inner->progress().back().pass_idx, 1);
    EXPECT_NE(read_file(disk_image(2)), before);  // what was overwritten stays overwritten
}

TEST_F(JobThreads, CancelDuringPreparationReachesOnlyTheEarlierEngine) {
    // an earlier clone left its engine in the slot
    clone(DriveKind::partition, volume_source(*sys, "P"), volume_source(*sys, "T"));
    // This reference keeps the engine alive and comparable after the second job has put its own
    // into the slot.
    const auto earlier = clone_slot.get();
    ASSERT_TRUE(earlier);

    // Injected after the first clone has finished, so it holds only the second job.
    sys->faults().inject(SimOp::create_vss_shadow, SimFault::block());
    RecordingReporter second;
    std::thread job([&] {
        run_clone_job(
            *sys, CloneJobInput{DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2), UNIT},
            second, clone_slot, done_total);
    });
    ASSERT_TRUE(sys->faults().wait_blocked(SimOp::create_vss_shadow, 20s));
    // Returns true although the new job has no engine yet, because the slot still holds the
    // earlier one. The result therefore does not prove that the running job was stopped.
    EXPECT_TRUE(clone_slot.cancel());  // "Abbrechen" while the snapshots are made
    sys->faults().release(SimOp::create_vss_shadow);
    job.join();

    EXPECT_TRUE(earlier->cancel.load());
    ASSERT_NE(clone_slot.get(), earlier);
    // The click marked the earlier engine and not this one, so the second clone runs to its end.
    EXPECT_FALSE(clone_slot.get()->cancel.load());
    EXPECT_EQ(second.clone_successes(), 1);
    EXPECT_EQ(slice(read_file(disk_image(2)), 0, 28 * UNIT), read_file(disk_image(1)));
}

}  // namespace
}  // namespace velmora::test
