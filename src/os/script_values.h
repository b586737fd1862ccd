// Checks for values that go into PowerShell or diskpart scripts. Such values
// come from the system's own replies, but they are checked anyway, so no reply
// can ever change what a script does.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Trailing colons removed, ASCII letters upper-cased ("c:" → "C").
std::string normalise_drive_letter(const std::string& letter);

// Exactly one ASCII letter A–Z or a–z.
bool is_drive_letter(const std::string& letter);

// A Linux kernel block-device name as /dev and sysfs show it ("sdb", "sdb2",
// "nvme0n1p3", "mmcblk0p1", "dm-0", "loop3p1"): 2 to 32 lower-case ASCII
// letters, digits, '-' or '_', starting with a letter. Never a drive letter
// (those are one character), never a path or anything a shell or /dev/ would
// read otherwise.
bool is_device_name(const std::string& name);

// A device name of a partition: kernel partition names always hold a digit
// ("sdb2", "nvme0n1p1"), which keeps "cd" from passing for a volume key.
bool is_partition_name(const std::string& name);

// How a volume is keyed: a drive letter on Windows, a kernel partition name on Linux.
bool is_volume_key(const std::string& key);

// The GUID form in braces that WMI gives shadow-copy IDs:
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hexadecimal digits.
bool is_shadow_copy_id(const std::string& id);

// Disk numbers are non-negative.
inline bool is_disk_number(std::int64_t number) {
    return number >= 0;
}

}  // namespace velmora
