// Raw device calls: the exact length of a disk or volume, and exclusive use of
// a volume with its file system taken out of service before it is overwritten.
// Win32 device-control calls on Windows; files and block devices on POSIX.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// An open handle to a locked, dismounted volume; released by unlock_volume.
struct VolumeHandle {
    std::intptr_t raw = -1;
};

// The two errors of lock_and_dismount_volume, naming the letter as passed in.
std::string lock_open_message(const std::string& letter);
std::string lock_dismount_message(const std::string& letter);
// The stop before any write when the volume's lock stays refused.
std::string volume_busy_message(const std::string& letter);

// Length in bytes of the device (or, on POSIX, the regular file) at `path`;
// 0 when it cannot be opened or does not answer. Never throws.
std::uint64_t get_size(const std::string& path);

// Opens "\\.\{letter}:" read-write, asks for the lock (a refusal is ignored)
// and dismounts it. Throws OsError "Konnte Volume {letter}: nicht oeffnen …"
// or "… nicht aushaengen …"; after either, no handle stays open.
VolumeHandle lock_and_dismount_volume(const std::string& letter);

// The same for an explicit device path; `letter` only names it in the errors.
// On POSIX a regular file is opened read-write and locked with flock; a block
// device is opened exclusively, which fails while it is mounted.
VolumeHandle lock_and_dismount_path(const std::string& path, const std::string& letter);

// Releases the lock and closes the handle; ignores every failure.
void unlock_volume(VolumeHandle handle);

}  // namespace velmora
