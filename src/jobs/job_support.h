// Pieces both job workers share: the three error handlers, clean-up steps
// that never stop the ones after them, and the checks on the numbers,
// letters and paths of a DiskSource before they reach the system.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "jobs/job_reporter.h"
#include "os/script_values.h"  // is_drive_letter
#include "platform/system.h"

namespace velmora {

// How the jobs open every device the engines read or write: past the OS
// cache. Raw disk and volume reads gain nothing from it, and a cached handle
// keeps the engine on its slower one-thread path. Every buffer used on such
// a handle must be sector-aligned.
inline constexpr DeviceOptions UNCACHED_READ{false, true};
inline constexpr DeviceOptions UNCACHED_WRITE{true, true};

// The one log line for an error that ended a job's main sequence: access
// denied; any other OsError with its message; anything else as "Fehler: …".
std::string job_error_line(std::exception_ptr error);

// Logs without letting a failing reporter end the clean-up.
void log_quietly(JobReporter& reporter, const std::string& msg);

// Runs one clean-up step; whatever it throws is dropped, so the next step runs.
template <class F>
void cleanup_step(F&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// The device's length, 0 when it does not answer (the caller then falls
// back on the inventory's size).
std::uint64_t device_length(Device& device);

// Claims each of `drives` for this job (System::claim_drive) into `held`,
// to be held until the clean-up ends; a whole disk's claim also takes those
// of the volumes on it. False, after logging the refusal ("❌ Disk 3 wird
// gerade von einem anderen Velmora-Auftrag verwendet." / "❌ Laufwerk E: …"),
// when another job holds one of them or the disk's volumes cannot be listed;
// then `held` gives back what it took. Whatever claim_drive throws passes
// through.
bool claim_job_drives(System& sys, const std::vector<const DiskSource*>& drives,
                      std::vector<std::unique_ptr<DriveClaim>>& held, const LogCallback& log);

// The logical sector size of the disk volume `letter` starts on (its first
// extent's), for opening its shadow copy; 0 when it cannot be found.
// Never throws.
std::uint32_t volume_disk_sector_size(System& sys, const std::string& letter);

// The disk number of a disk source, when it has one that is not negative.
std::optional<std::int64_t> checked_disk_number(const DiskSource& disk);

// The key of a volume source, when it is a volume key: exactly one ASCII
// letter (Windows), or a kernel partition name (Linux).
std::optional<std::string> checked_letter(const DiskSource& volume);

}  // namespace velmora
