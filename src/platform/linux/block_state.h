// The machine's block devices and what uses them, as one value: sysfs, the
// mount table and the swap table. Protection and the busy rules are pure
// functions of it, so tests give them canned machines.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/linux/mount_table.h"
#include "platform/linux/sysfs_facts.h"

namespace velmora {

struct BlockState {
    SysfsFacts sysfs;
    std::vector<MountEntry> mounts;  // in mountinfo order: a later mount hides an earlier one
    std::vector<SwapEntry> swaps;
    // Listed devices whose O_EXCL open failed with EBUSY: held by a program
    // the tables do not show (another tool, md, dm). Kernel names.
    std::set<std::string> exclusive_elsewhere;
};

// The kernel name of the block device a mount sits on: by its device number,
// else by its source ("/dev/sdb1", "/dev/mapper/vg-home"), as for btrfs,
// whose number is not a block device's. Empty when there is none.
std::string mount_device(const MountEntry& mount, const SysfsFacts& sysfs);

// The kernel name of the device a swap area is or lies on; empty when unknown.
std::string swap_device(const SwapEntry& swap, const BlockState& state);

// The mount that holds `path` (longest mount point that is a folder prefix
// of it; of equal ones the later); nullptr when none does.
const MountEntry* mount_holding(const std::string& path, const std::vector<MountEntry>& mounts);

// Every mount point of device `name`, in mountinfo order.
std::vector<std::string> mount_points_of(const std::string& name, const BlockState& state);

}  // namespace velmora
