// The lock-and-dismount sequence, the same for every caller.
#include "os/volume_lock.h"

namespace velmora {

VolumeLockResult lock_and_dismount_with(
    const std::function<std::uint32_t(VolumeControl)>& control) {
    VolumeLockResult r;
    r.locked = control(VolumeControl::lock) == 0;
    r.error = control(VolumeControl::dismount);
    if (r.error != 0) return r;
    r.dismounted = true;
    if (!r.locked) r.locked = control(VolumeControl::lock) == 0;
    return r;
}

}  // namespace velmora
