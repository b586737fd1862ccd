// Win32 form of the raw device calls: CreateFileW and DeviceIoControl with the
// disk-length and volume lock / dismount / unlock control codes.
#ifdef _WIN32

#include <windows.h>
#include <winioctl.h>

#include "os/os_error.h"
#include "os/raw_device.h"
#include "os/volume_lock.h"
#include "os/win_text.h"

namespace velmora {

// The access masks, control codes and length record the calls below rely on.
static_assert(GENERIC_READ == 0x80000000 && (GENERIC_READ | GENERIC_WRITE) == 0xC0000000);
static_assert((FILE_SHARE_READ | FILE_SHARE_WRITE) == 3 && OPEN_EXISTING == 3);
static_assert(IOCTL_DISK_GET_LENGTH_INFO == 0x7405C);
static_assert(FSCTL_LOCK_VOLUME == 0x90018 && FSCTL_DISMOUNT_VOLUME == 0x90020 &&
              FSCTL_UNLOCK_VOLUME == 0x9001C);
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8);

namespace {
bool bad(HANDLE h) {
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}
}  // namespace

std::uint64_t get_size(const std::string& path) {
    if (path.empty()) return 0;
    HANDLE h = CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (bad(h)) return 0;
    GET_LENGTH_INFORMATION info{};
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info,
                                    &returned, nullptr);
    CloseHandle(h);
    return ok ? static_cast<std::uint64_t>(info.Length.QuadPart) : 0;
}

VolumeHandle lock_and_dismount_path(const std::string& path, const std::string& letter) {
    // Both errors are plain OS errors (never "access denied"): the job shows
    // their own message.
    if (path.empty()) throw OsError(ERROR_INVALID_NAME, lock_open_message(letter), false);
    HANDLE h = CreateFileW(to_wide(path).c_str(), 0xC0000000, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (bad(h)) throw OsError(GetLastError(), lock_open_message(letter), false);
    const VolumeLockResult r = lock_and_dismount_handle(h);
    if (!r.dismounted) {
        CloseHandle(h);
        throw OsError(r.error, lock_dismount_message(letter), false);
    }
    return VolumeHandle{reinterpret_cast<std::intptr_t>(h)};
}

void unlock_volume(VolumeHandle handle) {
    HANDLE h = reinterpret_cast<HANDLE>(handle.raw);
    if (bad(h)) return;
    DWORD returned = 0;
    DeviceIoControl(h, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    CloseHandle(h);
}

}  // namespace velmora

#endif
