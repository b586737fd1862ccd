// The Windows device paths of a disk and of a drive-letter volume.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

std::string windows_disk_path(std::int64_t number);          // "\\.\PhysicalDrive{num}"
std::string windows_volume_path(const std::string& letter);  // "\\.\{letter}:"

}  // namespace velmora
