// The Device objects of the real machine: a disk, a volume, a shadow-copy
// device or a plain file opened through the OS, with the volume rules Windows
// imposes (extended DASD I/O on volume handles, the lock held by the handle
// that writes). Win32 handles on Windows, descriptors on POSIX.
#pragma once

#include <string>

#include "os/device.h"

namespace velmora {

// A disk, block device or plain file: read-write when asked, the OS cache
// bypassed when `uncached` (FILE_FLAG_NO_BUFFERING / O_DIRECT). Its sector
// size is `options.sector_size` when given, else the device's logical sector
// size, 512 for a plain file. Throws OsError "Kann {path} nicht öffnen: …".
DevicePtr open_block_device(const std::string& path, DeviceOptions options);

// A volume "\\.\X:" (or a shadow-copy device, which may not tell its sector
// size: pass its disk's in `options`): like open_block_device, then
// extended DASD I/O is allowed on the handle, so reads and writes reach the
// whole partition and not only what its file system covers. Throws OsError
// when the volume cannot be opened or refuses extended DASD I/O; no handle
// stays open then. On POSIX there is no file-system bound: a plain open.
DevicePtr open_volume_device(const std::string& path, DeviceOptions options);

// Opens volume `path` read-write, allows extended DASD I/O, asks for the
// lock (a refusal is not an error: the dismount decides, and the lock is
// asked for again after it) and dismounts it, all on the one handle that is
// returned: a locked volume is accessible only through the handle that locked
// it. Closing it unlocks. Throws OsError
// "Konnte Volume {letter}: nicht oeffnen …" or "… nicht aushaengen …" (never
// marked access denied, so the job shows exactly that text); no handle stays
// open after a failure. POSIX: a regular file is opened read-write and
// flock'ed; a block device is opened exclusively, which fails while mounted.
// With `uncached` the handle bypasses every OS cache (FILE_FLAG_NO_BUFFERING / O_DIRECT).
DevicePtr open_locked_volume_device(const std::string& path, const std::string& letter,
                                    bool uncached = false);

// True for a shadow-copy device path as the shadow-copy service names them:
// "\\?\GLOBALROOT\Device\" followed by a name without "..", "/", a further
// "\\?\" or control characters. Only such paths may be opened as snapshots.
bool is_snapshot_device_path(const std::string& path);

}  // namespace velmora
