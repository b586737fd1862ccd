// What the clone result tells the user to do next with a whole-disk copy, and
// why Windows left the copy offline, both from the job's outcome.
#pragma once

#include <string>

#include "jobs/job_outcome.h"

namespace velmora {

// One sentence for a whole-disk clone: kept IDs — unplug the source before
// booting from the copy; new IDs — both may stay attached (on MBR with the
// warning that a Windows on it may no longer match its boot configuration).
// Empty for anything but a whole-disk clone.
std::string clone_next_step(const JobOutcome& outcome);

// One sentence when the copy stayed offline because diskpart reported a
// disk-ID collision; empty otherwise.
std::string clone_offline_reason(const JobOutcome& outcome);

}  // namespace velmora
