// What velmora-cli may write: the clone and wipe targets are taken from the
// very lists the window offers (the system disk and volume left out), and the
// window's checks run in the window's order — same drive, target too small,
// typed confirmation name — before any job starts.
#pragma once

#include <string>
#include <variant>

#include "jobs/clone_job.h"
#include "jobs/wipe_job.h"
#include "platform/system.h"
#include "tools/cli_options.h"

namespace velmora {

// Why a call was refused before anything was written: one German line.
struct CliRefusal {
    std::string message;
};

// The clone job for `source` → `target` (both disks or both volumes), or the
// refusal. Reads the inventory from `sys` once.
std::variant<CloneJobInput, CliRefusal> select_clone(System& sys, const DriveSpec& source,
                                                     const DriveSpec& target,
                                                     const std::string& confirm);

// The wipe job for disk `target` with `method`, or the refusal.
std::variant<WipeJobInput, CliRefusal> select_wipe(System& sys, const DriveSpec& target,
                                                   const std::string& method,
                                                   const std::string& confirm);

}  // namespace velmora
