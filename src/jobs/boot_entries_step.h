// The start of a Windows copy that got new disk IDs. Windows' boot
// configuration names its devices by GPT disk GUID and partition GUID, or by
// MBR signature and offset, and its registry's MountedDevices maps the system
// drive the same way, so such a copy would start from the source's partitions
// or not at all. Once the copy is online with drive letters, its boot files
// are rebuilt with bcdboot and "\DosDevices\C:" is pointed at the new
// partition ID; where that fails or cannot be done, the result says plainly
// that the copy does not start by itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jobs/job_outcome.h"
#include "os/log_callback.h"
#include "partition/start_layout.h"
#include "platform/system.h"

namespace velmora {

struct BootEntriesInput {
    std::int64_t target = -1;
    // The copy's table as the job left it (with the new IDs); nothing when
    // the job did not finish a copy.
    std::optional<StartLayout> layout;
    bool new_ids = false;  // the copy got new IDs
};

// "Die Kopie startet nicht von selbst: ihre Startdateien verweisen noch auf
// die alten Kennungen."
std::string copy_will_not_start_text();
// The same where the copy's files could not be looked at: "Falls die Kopie
// Windows enthält, …".
std::string copy_may_not_start_text();

// Runs after the online step; fills outcome.boot_entries ("rewritten",
// "unchanged" or "failed") and outcome.boot_message (the sentence, or "").
// Every step goes into the log; the sentence is a "⚠" line. Never throws.
void boot_entries_step(System& sys, const BootEntriesInput& in, JobOutcome& outcome,
                       const LogCallback& log);

// For the confirmation screen: the sentence for a copy of disk `source` with
// new IDs when the disk holds a Windows start that `sys` cannot rebuild (no
// bcdboot); "" when it can, or the disk holds none. Never throws.
std::string start_rebuild_missing_text(System& sys, std::int64_t source);

}  // namespace velmora
