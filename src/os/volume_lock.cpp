// The lock-and-dismount sequence, the same for every caller.
#include "os/volume_lock.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace velmora {

// Runs lock and dismount through a callable, so the Win32 handle version shares the same sequence.
// The dismount is sent even when the first lock was refused. If the dismount fails, its error ends
// the sequence and no further lock is tried, while `locked` still tells how the first request
// went.
VolumeLockResult lock_and_dismount_with(const std::function<std::uint32_t(VolumeControl)>& control,
                                        const std::function<void()>& pause) {
    VolumeLockResult r;
    r.locked = control(VolumeControl::lock) == 0;
    r.error = control(VolumeControl::dismount);
    if (r.error != 0) return r;
    r.dismounted = true;
    for (int i = 0; i < LOCK_RETRIES && !r.locked; ++i) {
        if (pause)
            pause();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        r.locked = control(VolumeControl::lock) == 0;
    }
    return r;
}

#ifdef _WIN32
VolumeLockResult lock_and_dismount_handle(void* volume) {
    const HANDLE h = static_cast<HANDLE>(volume);
    return lock_and_dismount_with([h](VolumeControl what) -> std::uint32_t {
        const DWORD code = what == VolumeControl::lock ? FSCTL_LOCK_VOLUME : FSCTL_DISMOUNT_VOLUME;
        DWORD returned = 0;
        // The error is fetched right after the failed call, before another call can replace it.
        return DeviceIoControl(h, code, nullptr, 0, nullptr, 0, &returned, nullptr)
                   ? 0
                   : GetLastError();
    });
}
#endif

}  // namespace velmora
