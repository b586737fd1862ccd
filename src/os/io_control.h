// IoControl: DeviceIoControl as a replaceable function, so the Win32 device
// requests whose answers Wine cannot give (volume bitmaps, trim) are tested
// against stand-ins.
#pragma once

#ifdef _WIN32
#include <functional>

namespace velmora {

// Returns false and sets *error (GetLastError) on failure.
using IoControl =
    std::function<bool(unsigned long code, const void* in, unsigned long in_size, void* out,
                       unsigned long out_size, unsigned long* returned, unsigned long* error)>;

// Synchronous DeviceIoControl on `handle` (a HANDLE the caller keeps open).
IoControl device_io_control(void* handle);

}  // namespace velmora
#endif
