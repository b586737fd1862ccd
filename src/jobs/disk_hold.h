// Removable media as a whole-disk target on Windows. diskpart refuses
// "offline disk" on them, so instead of taking the disk offline the job
// locks and dismounts each of its volumes and holds those locks until the
// disk is written and closed: writes through the disk handle into the
// sectors of a locked, dismounted volume are allowed, and no program can
// mount or write the volumes meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/device.h"
#include "os/log_callback.h"
#include "platform/system.h"

namespace velmora {

// True when disk `number` holds removable media; false also when that
// cannot be asked (the offline step then runs, and diskpart decides).
bool removable_target(System& sys, std::int64_t number);

// Locks every lettered volume of disk `number` (`what` names the disk in
// the log, "Ziel-Platte (Disk 3)") into `locks`. Nothing on success;
// otherwise the "❌" line to end the job with, nothing having been written,
// and the locks taken so far are given back.
std::optional<std::string> lock_disk_volumes(System& sys, std::int64_t number,
                                             const std::string& what, std::vector<DevicePtr>& locks,
                                             const LogCallback& log);

// Gives the volume locks back (after the disk handle is closed, so the
// volumes mount on what was written). Never throws.
void release_volume_locks(std::vector<DevicePtr>& locks);

}  // namespace velmora
