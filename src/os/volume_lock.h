// The order of the device-control calls that take a volume's file system out
// of service on one handle: lock, dismount, and the lock once more after the
// dismount when the first request was refused.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

enum class VolumeControl { lock, dismount };

struct VolumeLockResult {
    bool dismounted = false;
    bool locked = false;
    std::uint32_t error = 0;  // the dismount's OS error when it failed
};

// `control` makes one call on the volume's handle and answers 0 or the OS's
// error code. A lock refused because files are open on the volume is asked
// for again once the dismount has closed them: a dismounted volume without a
// lock may be mounted again by any process at any time (listing the drives
// is enough), and its file system would then write into the sectors being
// overwritten. After the dismount the lock is asked for up to
// LOCK_RETRIES times, `pause` (default: 100 ms) before each, since a process
// that had files open may need a moment to let go. A lock still refused is
// no error here (the dismount decides); the volume's writers must not go on
// without it (volume_busy_message).
inline constexpr int LOCK_RETRIES = 5;
VolumeLockResult lock_and_dismount_with(const std::function<std::uint32_t(VolumeControl)>& control,
                                        const std::function<void()>& pause = {});

#ifdef _WIN32
// The sequence on a Win32 volume handle (a HANDLE opened for direct access):
// FSCTL_LOCK_VOLUME and FSCTL_DISMOUNT_VOLUME.
VolumeLockResult lock_and_dismount_handle(void* volume);
#endif

}  // namespace velmora
