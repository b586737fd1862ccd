// The texts a Linux drive is shown with: its friendly name, its bus and
// media type in the words the Windows build uses, and an identity that tells
// it from another drive that later gets the same kernel name.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Runs of white space made one blank, none at the ends.
std::string squeeze_blanks(const std::string& text);

// The model; else the vendor (unless only a number); for a loop device "Loop " and its file's name;
// else the kernel name.
std::string drive_friendly_name(const std::string& name, const std::string& model,
                                const std::string& vendor, const std::string& backing_file);

// lsblk's transport ("sata" → "SATA", "nvme" → "NVMe", …); when it is
// missing, what the kernel name tells (loop, nvme, vd, mmcblk, xvd); else "".
std::string drive_bus(const std::string& name, const std::string& transport);

// "SSD", "HDD" or "Unspecified" (loop and virtual disks, or not known).
std::string drive_media(const std::string& bus, const std::optional<bool>& rotational);

// "wwn=…;serial=…;model=…;by-id=…" of what is known; a loop device by its
// file. Empty when nothing stable is known.
std::string drive_identity(const std::string& wwn, const std::string& serial,
                           const std::string& model, const std::vector<std::string>& by_id,
                           const std::string& backing_file);

}  // namespace velmora
