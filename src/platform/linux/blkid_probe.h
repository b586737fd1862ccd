// What `blkid -p -o udev DEVICE` reads from a device itself: its partition
// table, or its file system and partition entry. This fills what lsblk
// leaves null when udev's database is missing (containers, live systems
// started without udev, test machines).
#pragma once

#include <string>
#include <string_view>

namespace velmora {

struct BlkidProbe {
    std::string pttype;  // "gpt", "dos"; a whole disk's table
    std::string ptuuid;  // the GPT disk GUID or the MBR signature ("1a2b3c4d")
    std::string fstype;  // "ext4", "vfat", "ntfs", "swap", …
    std::string label;   // exact, also with blanks and umlauts
    std::string uuid;
    std::string partuuid;   // the partition entry's GUID, or "1a2b3c4d-02" on MBR
    std::string partlabel;  // a GPT entry's name
    std::string parttype;

    bool empty() const { return pttype.empty() && fstype.empty() && partuuid.empty(); }
};

// The KEY=VALUE lines of one device's reply. The encoded forms (…_ENC, with
// \xHH escapes) are preferred: the plain ones have blanks replaced.
BlkidProbe parse_blkid_udev(std::string_view text);

}  // namespace velmora
