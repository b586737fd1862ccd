// The last step of a whole-disk clone: the target goes online again, unless
// it now carries the IDs of a source that is still attached. Windows keeps
// such a disk offline (its MBR signature or GPT disk GUID collides), and
// bringing it online the way the disk service does may give it new IDs, so
// the copy would no longer match its own boot configuration. After an
// online step the disk is read back from Get-Disk, and what is really there
// goes into the outcome, not what diskpart's localised text suggests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobs/job_outcome.h"
#include "os/device.h"
#include "os/log_callback.h"
#include "platform/system.h"

namespace velmora {

struct OnlineStepInput {
    std::int64_t target = -1;
    std::int64_t source = -1;
    // The target holds a finished copy with the source's IDs. (An unfinished
    // one is no copy to start from: it goes online, or stays offline by
    // Windows' own collision rule.)
    bool source_ids = false;
    std::string written_id;  // the ID the job left on the target (DiskState form), "" unknown
};

// Runs the step, logging through `log` (the "⚠" lines are problems) and
// filling outcome.online, online_message, id_collision and kept_offline.
// Never throws.
void online_step(System& sys, const OnlineStepInput& in, JobOutcome& outcome,
                 const LogCallback& log);

// The disk ID a device holds, in DiskState form: its MBR signature or its
// primary GPT's disk GUID; "" without a table or when it cannot be read.
std::string disk_id_on(Device& device);

// The sentence the log, the report and the result screen give for a copy
// left offline beside its source.
std::string kept_offline_text(std::int64_t target);

}  // namespace velmora
