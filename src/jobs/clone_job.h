// The clone worker: re-checks that the target is not the system disk or
// volume, reads mounted source volumes from shadow copies, takes the target
// away from Windows, runs CloneEngine and always gives back what it took.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engines/clone_engine.h"
#include "inventory/disk_source.h"
#include "jobs/engine_slot.h"
#include "jobs/job_reporter.h"
#include "platform/system.h"

namespace velmora {

// What the job works on, copied from the wizard when the job starts.
struct CloneJobInput {
    DriveKind mode = DriveKind::disk;  // a whole disk, or one volume
    DiskSource src;
    DiskSource dst;
    std::uint64_t block = DEFAULT_BLOCK;  // the engine's largest chunk
    // Where the list of unreadable source areas is saved when there are any;
    // empty: it goes only into the log.
    std::string unreadable_folder = {};
    bool verify = true;  // read the target back past every cache and compare after the copy
    // Disk mode: give the copy new disk IDs, so it may stay attached beside
    // the source; false keeps them (a true 1:1 copy that replaces the source).
    bool new_disk_ids = false;
    // Copy only what the file systems use (partitions they do not reveal,
    // tables and gaps whole): faster, but no byte-identical copy.
    bool used_only = false;
};

// The blocking body of the clone worker. Never throws: every failure ends as
// one "❌ " log line, followed by the clean-up (disk online, volume unlocked,
// shadow copies deleted). `active_job` receives the engine as soon as it
// exists; `done_total` receives the planned copy length (0 when the job
// stopped before it was known). Calls reporter.clone_succeeded() only when
// every planned byte was copied and, with `verify`, read back unchanged.
void run_clone_job(System& sys, const CloneJobInput& in, JobReporter& reporter,
                   EngineSlot<CloneEngine>& active_job, std::atomic<std::uint64_t>& done_total);

// Starts run_clone_job on a detached thread and returns at once. The thread
// holds its own references to everything it touches, so it may outlive the
// window that started it.
void start_clone_job(std::shared_ptr<System> sys, CloneJobInput in,
                     std::shared_ptr<JobReporter> reporter,
                     std::shared_ptr<EngineSlot<CloneEngine>> active_job,
                     std::shared_ptr<std::atomic<std::uint64_t>> done_total);

}  // namespace velmora
