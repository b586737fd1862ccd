// WM_DEVICECHANGE for drives: the disk-interface registration and the test
// whether a message names a volume or disk that came or went.
#include "platform/drive_change_messages.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <dbt.h>  // needs windows.h first
// clang-format on
#endif

namespace velmora {

#ifdef _WIN32

namespace {
// GUID_DEVINTERFACE_DISK, spelt out so that no GUID library is needed.
const GUID DISK_INTERFACE = {
    0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
}  // namespace

DriveChangeRegistration::DriveChangeRegistration(void* hwnd) {
    if (hwnd == nullptr) return;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = DISK_INTERFACE;
    handle_ =
        RegisterDeviceNotificationW(static_cast<HWND>(hwnd), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

DriveChangeRegistration::~DriveChangeRegistration() {
    if (handle_ != nullptr) UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(handle_));
}

bool is_drive_change_message(const void* raw) {
    const MSG* msg = static_cast<const MSG*>(raw);
    if (msg == nullptr || msg->message != WM_DEVICECHANGE) return false;
    // Only what has happened: queries and cancelled removals change nothing.
    if (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
    if (header == nullptr) return false;
    return header->dbch_devicetype == DBT_DEVTYP_VOLUME ||
           header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}

#else

DriveChangeRegistration::DriveChangeRegistration(void*) {}
DriveChangeRegistration::~DriveChangeRegistration() = default;

bool is_drive_change_message(const void*) {
    return false;
}

#endif

}  // namespace velmora
