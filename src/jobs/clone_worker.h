// The clone worker: one run of a clone job, its state and its steps. Its
// main sequence and clean-up are in clone_job.cpp, the whole-disk steps in
// clone_disk_mode.cpp, the volume steps in clone_partition_mode.cpp. Only
// the clone job includes this.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jobs/clone_job.h"
#include "jobs/job_outcome.h"
#include "jobs/job_support.h"
#include "jobs/used_plan.h"
#include "os/drive_claim.h"
#include "os/log_marks.h"
#include "partition/start_layout.h"

namespace velmora {

// The worker's own state for one run; the clean-up gives back what it holds.
struct CloneRun {
    bool ok = false;
    bool cancelled = false;
    std::optional<std::int64_t> target_disk;  // disk mode: the checked target number
    std::uint64_t total = 0;
    std::uint64_t copied = 0;
    std::optional<std::string> snapshot_id;  // partition mode
    std::vector<std::string> snapshot_ids;   // disk mode, in the order made
    // Open devices, closed in the clean-up before the disk goes online, the
    // volume lock ends (closing `target` in partition mode) and the
    // snapshots are deleted.
    std::vector<DevicePtr> snapshots;
    DevicePtr source;
    DevicePtr target;
    bool new_ids = false;                     // disk mode: the copy got new disk IDs
    std::optional<std::int64_t> source_disk;  // disk mode: the checked source number
    std::string written_id;                   // disk mode: the ID left on the target
    // Disk mode: the finished copy's table with its new IDs, for its start.
    std::optional<StartLayout> layout;
    bool writing = false;  // the engine was started: the target may have changed
    // Removable media as the target: no offline step, its volumes' locks instead.
    bool removable = false;
    std::vector<DevicePtr> volume_locks;
    // Source and target, claimed machine-wide until the clean-up is done.
    std::vector<std::unique_ptr<DriveClaim>> claims;
};

class CloneWorker {
  public:
    CloneWorker(System& sys, const CloneJobInput& in, JobReporter& rep,
                EngineSlot<CloneEngine>& slot)
        : sys_(sys), in_(in), rep_(rep), slot_(slot), t0_(std::chrono::steady_clock::now()) {}

    void run(std::atomic<std::uint64_t>& done_total);

  private:
    void note(const std::string& msg) {
        if (is_problem_line(msg)) outcome_.problems.push_back(msg);
    }
    void log(const std::string& msg) {
        note(msg);
        rep_.log(msg);
    }
    void log_quietly_(const std::string& msg) {
        note(msg);
        log_quietly(rep_, msg);
    }
    LogCallback log_cb() {
        return [this](const std::string& msg) { log(msg); };
    }
    // Another job holds a drive: its disk and its clean-up are not this job's.
    void unclaimed() { r_.target_disk.reset(); }

    // Whole-disk clone (clone_disk_mode.cpp).
    void disk_mode();
    // Partition tables count sectors: a copy onto another sector size would
    // hold a table that points elsewhere.
    bool same_sector_sizes(Device& source, Device& target);
    // After the copy (and its check), before the target goes online: this
    // changes table sectors the copy's hashes cover.
    void fix_disk_ids();
    // The copy's table with its new IDs, read before the handle closes.
    void read_copy_layout();

    // Volume clone (clone_partition_mode.cpp).
    void partition_mode();

    // Both modes (clone_job.cpp).
    // A cancel that came while the job prepared (the shadow copies take a
    // while): the target is still untouched, and stays so.
    bool cancelled_before_writing();
    // A source of unknown size would "copy" nothing and still end as a success.
    bool source_size_known();
    // The copy length: all `source_len` bytes, which the target's measured
    // length (its listed size when it cannot be measured) must hold in full;
    // a shorter target would silently receive only part of the source.
    bool plan_length(std::uint64_t source_len);
    // `areas`: the partitions whose free space a used-only copy leaves out.
    void copy(std::vector<ReplaceRange> ranges, const std::vector<MappedArea>& areas);
    // Reads the copy back past every cache and compares it with the hashes
    // of what was written: in disk mode through a second, read-only handle;
    // in partition mode through the locked handle, the only way in.
    bool verify_copy(CloneEngine& engine);
    // The unreadable areas into the outcome, the log box and their file.
    void take_bad_map(const BadMap& bad, bool with_summary);
    void close_devices(bool with_target);
    void clean_up(std::atomic<std::uint64_t>& done_total);

    System& sys_;
    const CloneJobInput& in_;
    JobReporter& rep_;
    EngineSlot<CloneEngine>& slot_;
    const std::chrono::steady_clock::time_point t0_;
    CloneRun r_;
    JobOutcome outcome_;
    std::unique_ptr<KeepAwake> awake_;
};

}  // namespace velmora
