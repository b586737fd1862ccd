// The reply of `lsblk --json --bytes --output-all`: its tree of devices
// ("children" under their disk or partition) as a flat list. Versions of
// lsblk differ: numbers may come as JSON numbers or strings, flags as
// booleans or "0"/"1", and without udev's database many members are null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/dev_number.h"

namespace velmora {

struct LsblkDevice {
    std::string name;    // kernel name, "sdb2"
    std::string path;    // "/dev/sdb2"
    std::string type;    // "disk", "part", "loop", "rom", "crypt", "lvm", "raid1", …
    std::string parent;  // kernel name of the device it sits under; empty at the top
    std::optional<DevNumber> dev;
    std::optional<std::uint64_t> size;   // bytes
    std::optional<std::uint64_t> start;  // partitions: in 512-byte units, whatever the sector size
    std::optional<std::uint32_t> logical_sector;
    std::optional<bool> rotational;
    std::optional<bool> removable;
    std::optional<bool> read_only;
    // Texts, blanks at both ends removed; empty when null or missing.
    std::string model, vendor, serial, wwn, transport;
    std::string fstype, label, uuid, partuuid, partlabel, parttype;
    std::string pttype, ptuuid;
    std::vector<std::string> mount_points;  // without the nulls
};

// Every device of the tree once, parents before their children (a device
// under several parents, as an LVM volume over two disks, comes once, under
// the first). Absent when the text is not such a reply.
std::optional<std::vector<LsblkDevice>> parse_lsblk_reply(std::string_view json);

}  // namespace velmora
