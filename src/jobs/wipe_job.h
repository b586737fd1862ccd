// The wipe worker: re-checks that the disk is not the system disk, takes it
// offline, overwrites it with the passes of the chosen method through
// WipeEngine and always brings it online again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engines/wipe_engine.h"
#include "inventory/disk_source.h"
#include "jobs/engine_slot.h"
#include "jobs/job_reporter.h"
#include "jobs/verify_step.h"
#include "platform/system.h"

namespace velmora {

// What the job works on, copied from the wizard when the job starts.
struct WipeJobInput {
    DiskSource target;                    // kind "disk"
    std::string method;                   // key in WIPE_METHOD_LABELS ("fast", "dod", "paranoid")
    std::uint64_t block = DEFAULT_BLOCK;  // the engine's largest chunk
    VerifyPasses verify = VerifyPasses::last;  // passes read back past every cache
};

// The blocking body of the wipe worker. Never throws: every failure ends as
// one "❌ " log line, followed by the clean-up (disk online). `wipe_active_job`
// receives the engine as soon as it exists. Calls reporter.wipe_succeeded()
// only when every pass was written and synced and every pass read back
// (per `verify`) held what was written.
void run_wipe_job(System& sys, const WipeJobInput& in, JobReporter& reporter,
                  EngineSlot<WipeEngine>& wipe_active_job);

// Starts run_wipe_job on a detached thread and returns at once; the thread
// holds its own references to everything it touches.
void start_wipe_job(std::shared_ptr<System> sys, WipeJobInput in,
                    std::shared_ptr<JobReporter> reporter,
                    std::shared_ptr<EngineSlot<WipeEngine>> wipe_active_job);

}  // namespace velmora
