// The volume locks that stand in for the offline step on removable media.
#include "jobs/disk_hold.h"

#include <set>

#include "jobs/job_support.h"

namespace velmora {

// An unknown answer counts as not removable, so disk_mode then tries the offline step instead of
// volume locks.
bool removable_target(System& sys, std::int64_t number) {
    return sys.removable_media(number).value_or(false);
}

// Returns nothing on success, else the error line for the caller to log. The locks last only as
// long as the handles in `locks`, so the caller keeps them until the copy has ended.
std::optional<std::string> lock_disk_volumes(System& sys, std::int64_t number,
                                             const std::string& what, std::vector<DevicePtr>& locks,
                                             const LogCallback& log) {
    log("🔒 " + what +
        " ist ein Wechseldatenträger, den Windows nicht offline nehmen kann — sperre "
        "stattdessen seine Laufwerke …");
    const std::set<std::string> live = sys.live_volume_letters();
    for (const PartitionRecord& p : sys.query_disk_partitions(number)) {
        if (!is_drive_letter(p.DriveLetter) || live.count(p.DriveLetter) == 0) continue;
        try {
            locks.push_back(sys.lock_volume_device(p.DriveLetter, UNCACHED_WRITE));
        } catch (...) {
            // All or nothing: if the second volume fails, the first one's lock is given back too.
            release_volume_locks(locks);
            return job_error_line(std::current_exception());
        }
        log("🔒 Laufwerk " + sys.volume_label(p.DriveLetter) + " gesperrt und ausgehängt.");
    }
    return std::nullopt;
}

void release_volume_locks(std::vector<DevicePtr>& locks) {
    for (DevicePtr& lock : locks) cleanup_step([&] { lock->close(); });
    // Emptied so that a repeated call, as in clean_up after a failed locking, closes no handle
    // twice.
    locks.clear();
}

}  // namespace velmora
