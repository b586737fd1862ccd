// The kernel's tables of what is in use: /proc/self/mountinfo (every mount
// with its device number) and /proc/swaps (every active swap area).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/dev_number.h"

namespace velmora {

struct MountEntry {
    DevNumber dev;              // 0:N for file systems without a block device (tmpfs, btrfs, …)
    std::string root;           // the folder of the file system mounted here
    std::string mount_point;    // escapes undone ("/media/usb stick")
    std::string fstype;         // "ext4", "overlay", …
    std::string source;         // "/dev/sdb1", "tmpfs", …
    std::string super_options;  // options of the file system itself ("lowerdir=…" of an overlay)
    bool read_only = false;     // the mount or its file system is read-only
};

struct SwapEntry {
    std::string path;  // "/dev/sdb3", "/swapfile"
    bool is_file = false;
    // The device a partition swap is, or that holds a swap file; filled by
    // whoever can ask the file system (the table does not say).
    std::optional<DevNumber> dev;
};

// Undoes the kernel's octal escapes (\040 blank, \011 tab, \012 line feed,
// \134 backslash); anything else is kept as it is.
std::string unescape_mount_text(std::string_view text);

// Lines that do not have the mountinfo form are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);
// The heading line and malformed lines are skipped.
std::vector<SwapEntry> parse_swaps(std::string_view text);

}  // namespace velmora
