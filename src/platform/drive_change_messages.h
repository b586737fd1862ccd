// How a window hears of drives attached and removed on Windows: volumes
// arrive and leave as WM_DEVICECHANGE broadcasts to every top-level window,
// disks without a volume only to a window that asked for the disk interface.
#pragma once

namespace velmora {

// Asks Windows to tell the window `hwnd` (an HWND) of disks arriving and
// leaving; the request ends with the object. Elsewhere it does nothing.
class DriveChangeRegistration {
  public:
    explicit DriveChangeRegistration(void* hwnd);
    ~DriveChangeRegistration();
    DriveChangeRegistration(const DriveChangeRegistration&) = delete;
    DriveChangeRegistration& operator=(const DriveChangeRegistration&) = delete;

    bool active() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
};

// Whether `msg` (a Win32 MSG*, as a native event hands it over) tells of a
// volume or disk that arrived or was removed. Always false elsewhere.
bool is_drive_change_message(const void* msg);

}  // namespace velmora
