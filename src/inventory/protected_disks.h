// The disks that hold the running Windows or its boot files: the union of
// independent sources, and whether any of them could name the system disk.
// Unknown means closed: then no whole disk may be a target.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inventory/records.h"

namespace velmora {

struct ProtectedDisks {
    std::set<std::int64_t> numbers;  // every disk any source named; never negative
    bool known = false;              // some source named the disk of the running Windows

    bool covers(std::int64_t number) const { return numbers.count(number) > 0; }
    // A disk may be written only when the system disk is known and it is not protected.
    bool allows(std::int64_t number) const { return known && !covers(number); }
};

// The union of the three sources: the boot-disk script's number (−1 when it
// failed), Get-Disk's IsBoot and IsSystem flags, and the disks under the
// Windows folder's volume as the volume itself reports them (nothing when
// that check could not run). IsSystem alone (the disk of the EFI partition or
// the boot loader) protects its disk but does not name the Windows disk.
ProtectedDisks union_protected_disks(int boot_disk, const std::vector<DiskRecord>& disks,
                                     const std::optional<std::set<std::int64_t>>& native);

// What the selection screens show instead of disk targets when the system
// disk is unknown, and instead of volume targets when the system volume is.
// `os`: the system's name, as System::os_name gives it.
std::string no_disk_targets_message(const std::string& os = "Windows");
std::string no_volume_targets_message(const std::string& os = "Windows");

}  // namespace velmora
