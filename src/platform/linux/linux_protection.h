// Which whole disks hold the running Linux, and which devices are in use.
// Protected: every disk under the mounted /, /boot and /boot/efi, every
// active swap area, and the medium a live system was started from, each
// followed down through dm-crypt, LVM and md (sysfs slaves/) and through
// loop devices to the file system that holds their file.
#pragma once

#include <set>
#include <string>

#include "platform/linux/block_state.h"

namespace velmora {

struct LinuxProtection {
    std::set<std::string> disks;  // kernel names of whole disks (and loop devices)
    // The disk of / was found. False means closed: no disk may be written.
    bool known = false;

    bool covers(const std::string& disk) const { return disks.count(disk) > 0; }
    bool allows(const std::string& disk) const { return known && !covers(disk); }
};

// Mount points where live systems keep the medium they started from.
inline constexpr const char* kLiveMediumMounts[] = {"/run/live/medium", "/lib/live/mount/medium",
                                                    "/cdrom", "/run/initramfs/live",
                                                    "/run/archiso/bootmnt"};

LinuxProtection linux_protection(const BlockState& state);

// Why device `name` (a disk or a partition) is in use: it or, for a disk,
// one of its partitions is mounted, swapped on or held by a dm/md device.
// "sdb wird verwendet: /home ist eingehängt"; empty when it is free.
std::string busy_reason(const std::string& name, const BlockState& state);

// A mount point where device `name`, one of its partitions, or a device
// built on them (dm-crypt, LVM, md) is mounted read-write: what is read from
// it then is not a consistent copy. Empty when there is none.
std::string write_mount(const std::string& name, const BlockState& state);

}  // namespace velmora
