// The drives of a Linux machine as the Linux System turns them into the
// seam's records: every disk and partition with its names, sizes, identity,
// table and file system, whether it is protected, busy or mounted
// read-write. Built from canned inputs (tests) or the real machine
// (read_linux_machine).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/blkid_probe.h"
#include "platform/linux/block_state.h"
#include "platform/linux/dev_number.h"
#include "platform/linux/device_filter.h"
#include "platform/linux/linux_protection.h"
#include "platform/linux/lsblk_reply.h"

namespace velmora {

struct LinuxPartition {
    std::string name;  // "sdb2"
    std::string path;  // "/dev/sdb2"
    std::string disk;  // "sdb"
    DevNumber dev;
    std::uint32_t number = 0;  // 0 when the kernel does not say
    std::uint64_t offset = 0;  // bytes from the disk's start
    std::uint64_t size = 0;    // bytes
    std::string fstype, label, uuid, partuuid, partlabel, parttype;
    std::vector<std::string> mount_points;
    std::string busy;         // why it is in use; empty when free
    std::string write_mount;  // where it is mounted read-write; empty when not
};

struct LinuxDrive {
    std::string name;  // "sdb"
    std::string path;  // "/dev/sdb"
    DevNumber dev;
    std::uint64_t size = 0;           // bytes
    std::uint32_t sector_size = 512;  // logical
    std::string friendly_name;        // "Samsung SSD 870 EVO"
    std::string bus;                  // "SATA", "NVMe", "USB", "Loop", …, or ""
    std::string media;                // "SSD", "HDD", "Unspecified"
    std::string serial, wwn;
    std::string identity;    // see drive_identity
    std::string table_type;  // "gpt", "dos", or "" for none
    std::string table_id;    // GPT disk GUID or MBR signature
    bool removable = false;
    bool read_only = false;
    bool is_loop = false;
    std::string backing_file;   // loop devices
    bool is_protected = false;  // holds the running system (see LinuxProtection)
    std::string busy;
    std::string write_mount;
    std::vector<LinuxPartition> partitions;  // by number
};

struct LinuxMachine {
    std::vector<LinuxDrive> drives;  // in natural order of their names
    LinuxProtection protection;      // over the whole machine, hidden drives too
};

// Everything the model is built from.
struct LinuxInputs {
    BlockState state;
    std::vector<LsblkDevice> lsblk;
    std::map<std::string, BlkidProbe> probes;               // by kernel name
    std::map<std::string, std::vector<std::string>> by_id;  // kernel name → /dev/disk/by-id names
    DeviceFilter filter;
};

// Whether a device is a drive: a whole disk of the usual kinds (sd*, nvme*n*,
// mmcblk*, vd*, xvd*, hd*). Loop devices only when the filter names them;
// zram, ram, optical, md and dm devices never.
bool is_linux_drive(const LsblkDevice& device, const DeviceFilter& filter);

// The kernel names of the listed disks and partitions whose table or file
// system lsblk did not report (no udev): what blkid should probe.
std::vector<std::string> devices_to_probe(const LinuxInputs& inputs);

// The kernel names of the listed disks and their listed partitions.
std::vector<std::string> shown_devices(const LinuxInputs& inputs);

LinuxMachine build_linux_machine(const LinuxInputs& inputs);

}  // namespace velmora
