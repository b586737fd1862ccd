// The clone job on a simulated machine whose source disk has bad and flaky
// sectors: zeros in the target where nothing could be read, the exact map in
// the outcome, the warning state, the list in the log and in its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "jobs/job_fixture.h"
#include "jobs/unreadable_list.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// Keeps the log lines and the outcome of one job.
class OutcomeReporter final : public JobReporter {
  public:
    void log(const std::string& msg) override {
        std::lock_guard lock(mu_);
        lines.push_back(msg);
    }
    void clone_progress(std::uint64_t, std::uint64_t, double) override {}
    void wipe_progress(std::uint64_t, std::uint64_t, double, int, int) override {}
    void clone_succeeded() override { ++successes; }
    void wipe_succeeded() override {}
    void job_finished(const JobOutcome& o) override { outcome = o; }

    bool has_line_starting(const std::string& prefix) const {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<std::string> lines;
    int successes = 0;
    std::optional<JobOutcome> outcome;

  private:
    std::mutex mu_;
};

std::string zeroed(std::string bytes, const std::vector<ByteRange>& bad) {
    for (const ByteRange& r : bad) bytes.replace(r.offset, r.length, r.length, '\0');
    return bytes;
}

class CloneRescueJobTest : public ::testing::Test {
  protected:
    // The test machine with media faults on disk 1, the source, in a
    // sub-folder of its own.
    void build(const std::vector<ByteRange>& bad, const std::vector<ByteRange>& flaky,
               const std::string& name = "m") {
        SimMachine m = test_machine();
        m.disks[1].bad_ranges = bad;
        m.disks[1].flaky_ranges = flaky;
        folder = (fs::path(dir.path()) / name).string();
        build_machine(folder, m);
        sys = std::make_shared<SimulatedSystem>(folder);
    }
    void clone(DriveKind mode, const DiskSource& src, const DiskSource& dst, OutcomeReporter& to) {
        CloneJobInput in{mode, src, dst, UNIT};
        in.unreadable_folder = folder;
        run_clone_job(*sys, in, to, slot, done_total);
    }
    void clone(DriveKind mode, const DiskSource& src, const DiskSource& dst) {
        clone(mode, src, dst, rep);
    }

    TempDir dir;
    std::string folder;
    std::shared_ptr<SimulatedSystem> sys;
    OutcomeReporter rep;
    EngineSlot<CloneEngine> slot;
    std::atomic<std::uint64_t> done_total{0};
};

// Disk mode: sector 0 and the end are read from the disk, the middle of P and
// the chunk border inside Q from their shadow copies; the flaky sectors in P
// (snapshot) and R (disk) read on their retry.
TEST_F(CloneRescueJobTest, DiskCloneFillsBadSectorsWithZerosAndEndsInTheWarningState) {
    const std::vector<ByteRange> bad = {
        {0, 512}, {5 * UNIT + 1024, 1536}, {14 * UNIT - 512, 1024}, {28 * UNIT - 1024, 1024}};
    std::vector<ByteRange> sim_bad;
    for (const ByteRange& r : bad) sim_bad.push_back({r.offset, r.length});
    build(sim_bad, {{3 * UNIT, 4096}, {24 * UNIT, 512}});
    const std::string source = read_file(sys->image_path(1));
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));

    ASSERT_TRUE(rep.outcome);
    const JobOutcome& o = *rep.outcome;
    EXPECT_EQ(o.result, JobResult::ok);
    EXPECT_TRUE(o.finished_with_warning());
    EXPECT_EQ(o.unreadable, bad);
    EXPECT_EQ(o.unreadable_bytes, 4096u);
    EXPECT_EQ(o.unreadable_sectors, 8u);
    EXPECT_EQ(o.bytes, 28 * UNIT);
    EXPECT_EQ(slice(read_file(sys->image_path(2)), 0, 28 * UNIT), zeroed(source, bad));

    EXPECT_TRUE(rep.has_line_starting("⚠ 8 Sektoren (5 KB) waren nicht lesbar"));
    EXPECT_TRUE(rep.has_line_starting("Nicht lesbare Bereiche der Quelle (4, "));
    ASSERT_FALSE(o.unreadable_list_path.empty());
    EXPECT_EQ(fs::path(o.unreadable_list_path).parent_path(), fs::path(folder));
    const std::string list = read_file(o.unreadable_list_path);
    EXPECT_NE(list.find("Byte 228864 (+1024) — Sektor 447…448"), std::string::npos) << list;
    EXPECT_TRUE(rep.has_line_starting("📄 Liste der nicht lesbaren Bereiche gespeichert: "));
}

TEST_F(CloneRescueJobTest, FlakySectorsAloneGiveAnExactCopyAndAPlainSuccess) {
    build({}, {{0, 512}, {3 * UNIT, 4096}, {14 * UNIT - 512, 1024}, {24 * UNIT, 512}});
    const std::string source = read_file(sys->image_path(1));
    clone(DriveKind::disk, disk_source(*sys, 1), disk_source(*sys, 2));
    ASSERT_TRUE(rep.outcome);
    EXPECT_EQ(rep.outcome->result, JobResult::ok);
    EXPECT_FALSE(rep.outcome->finished_with_warning());
    EXPECT_TRUE(rep.outcome->unreadable.empty());
    EXPECT_EQ(slice(read_file(sys->image_path(2)), 0, 28 * UNIT), source);
    EXPECT_FALSE(rep.has_line_starting("⚠ 1"));
}

// Partition mode maps the disk's faults into the volume's offsets, through
// the shadow copy of a mounted volume and the volume itself otherwise.
TEST_F(CloneRescueJobTest, PartitionCloneMapsTheDiskFaultsIntoVolumeOffsets) {
    struct Case {
        const char* letter;
        std::uint64_t part_at;  // in UNITs
    };
    for (const Case c : {Case{"P", 1}, Case{"R", 21}}) {
        SCOPED_TRACE(c.letter);
        OutcomeReporter r;
        build({{(c.part_at + 1) * UNIT + 512, 512}}, {}, c.letter);
        const std::string before = volume_bytes(*sys, c.letter);
        clone(DriveKind::partition, volume_source(*sys, c.letter), volume_source(*sys, "T"), r);
        ASSERT_TRUE(r.outcome);
        EXPECT_TRUE(r.outcome->finished_with_warning());
        const std::vector<ByteRange> bad = {{UNIT + 512, 512}};
        EXPECT_EQ(r.outcome->unreadable, bad);
        EXPECT_EQ(slice(volume_bytes(*sys, "T"), 0, before.size()), zeroed(before, bad));
    }
}

}  // namespace
}  // namespace velmora::test
