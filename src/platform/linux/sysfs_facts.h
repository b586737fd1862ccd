// What the kernel says about each block device in sysfs: sizes, flags, the
// partition layout, and the stacking of dm-crypt, LVM and md devices
// (slaves/: what a device is built on; holders/: what is built on it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/dev_number.h"

namespace velmora {

struct SysfsBlock {
    std::string name;  // kernel name, "sdb" or "sdb2"
    std::string disk;  // a partition's whole disk; empty for a disk
    std::optional<DevNumber> dev;
    std::optional<std::uint64_t> size_sectors;        // always in 512-byte units
    std::optional<std::uint32_t> logical_block_size;  // a partition has its disk's
    std::optional<bool> rotational, removable, read_only;
    std::optional<std::uint64_t> start_sectors;  // partitions, 512-byte units
    std::optional<std::uint32_t> partition_number;
    std::vector<std::string> holders;  // sorted
    std::vector<std::string> slaves;   // sorted
    std::string backing_file;          // a loop device's file, as the kernel names it
    // The device of the file system that holds backing_file, filled by
    // whoever can ask it (sysfs does not say).
    std::optional<DevNumber> backing_dev;
    std::string dm_name;  // a device-mapper device's name ("vg-root")

    bool is_partition() const { return !disk.empty(); }
};

struct SysfsFacts {
    std::map<std::string, SysfsBlock> devices;  // by kernel name

    const SysfsBlock* find(const std::string& name) const;
    const SysfsBlock* find(DevNumber dev) const;
    // A device-mapper device by its dm name; nullptr when there is none.
    const SysfsBlock* find_dm(const std::string& dm_name) const;
};

// Every device under {sys_root}/block and its partitions. A missing or
// unreadable file leaves its member absent; a missing folder gives no
// devices. Never throws.
SysfsFacts read_sysfs_facts(const std::filesystem::path& sys_root = "/sys");

}  // namespace velmora
