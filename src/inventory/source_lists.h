// The selectable drives of the wizard, built from an inventory snapshot: the
// clone source and target lists and the wipe list, with the system disk and
// the system volume left out of every target list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "inventory/protected_disks.h"
#include "inventory/records.h"
#include "os/device_paths.h"  // the default device paths

namespace velmora {

// What the inventory queries reported, as the App holds it.
struct InventorySnapshot {
    std::vector<DiskRecord> disks;
    std::vector<VolumeRecord> volumes;
    int boot_disk = -1;                     // −1: unknown
    std::map<int, std::string> disk_media;  // disk number → media type text
    ProtectedDisks protected_disks;         // System::protected_disks()
    // Letter → the disks its volume's extents lie on (System::volume_disks),
    // where they were asked.
    std::map<std::string, std::set<std::int64_t>> volume_disks;
};

// The protection the lists apply: protected_disks with boot_disk added (a
// boot disk ≥ 0 names the system disk). Unknown when neither names it.
ProtectedDisks list_protection(const InventorySnapshot& snapshot);

// The identities the lists give a disk and a volume.
DriveIdentity disk_identity(const DiskRecord& disk);
DriveIdentity volume_identity(const VolumeRecord& volume);

using DiskPathFn = std::function<std::string(std::int64_t number)>;
using VolumePathFn = std::function<std::string(const std::string& letter)>;

// Drive letters name the same volume in either case ("c" is the volume C),
// so "c:" in SystemDrive still protects volume C. ASCII only.
bool same_letter(const std::string& a, const std::string& b);

// The system letter from the value of SystemDrive: trailing colons removed;
// "C" when the variable is not set (or empty, which Windows cannot hold).
std::string system_letter(const std::optional<std::string>& system_drive);

// Display texts: "Disk {num} — {name} ({size}, {bus})", "{letter}:  {label}  ({size})";
// on Linux the kernel names instead: "sdb — {name} (…)", "sdb2  {label}  ({size})".
std::string disk_display(const DiskRecord& disk);
std::string volume_display(const VolumeRecord& volume);

// A volume's key: its drive letter, else its kernel name; empty when it has neither.
std::string volume_key(const VolumeRecord& volume);

// Whether the system volume can be told among `volumes`: a system letter must
// name one of them (else which volume holds the system is unknown); a Linux
// device name (the device of /, perhaps no listed partition) always can.
bool system_volume_known(const std::vector<VolumeRecord>& volumes, const std::string& system_key);
// How a volume key is named in texts: "E:" for a letter, the kernel name as it is.
std::string volume_key_text(const std::string& key);

// Why drives are left out of the target lists because something uses them
// (a mounted file system, a swap, a device-mapper holder), one sentence per
// drive; empty when nothing is. `disks`: the disk list, else the volumes.
std::string busy_targets_message(const InventorySnapshot& snapshot, bool disks);

// Every disk with a number, in order. With exclude_boot (the target lists)
// every protected disk and every disk in use (InUse) is left out, and no disk at all is listed
// while the system disk is unknown (list_protection). A record without `Number` is skipped: it
// could be neither addressed nor told apart from the others.
std::vector<DiskSource> disk_sources(const InventorySnapshot& snapshot, bool exclude_boot = false,
                                     const DiskPathFn& disk_path = windows_disk_path);

// Every lettered volume, in order; the system volume left out when asked,
// and with it every volume whose extents (volume_disks) lie on a protected
// disk (list_protection): the volume holding a booted .vhdx, a data volume
// beside Windows. (A volume whose extents were not asked is listed; the job
// asks them afresh.)
// `system_drive` is the system volume's letter, with or without colon
// (System::system_volume_letter); with exclude_system and no valid letter
// the system volume is unknown and no volume is listed.
std::vector<DiskSource> volume_sources(const InventorySnapshot& snapshot,
                                       bool exclude_system = false,
                                       const std::optional<std::string>& system_drive = "C:",
                                       const VolumePathFn& volume_path = windows_volume_path);

// The clone list of `kind`: disks or volumes.
std::vector<DiskSource> sources(const InventorySnapshot& snapshot, DriveKind kind,
                                bool exclude_target = false,
                                const std::optional<std::string>& system_drive = "C:",
                                const DiskPathFn& disk_path = windows_disk_path,
                                const VolumePathFn& volume_path = windows_volume_path);

}  // namespace velmora
