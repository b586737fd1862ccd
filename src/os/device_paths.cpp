// The Windows device paths of a disk and of a drive-letter volume.
#include "os/device_paths.h"

namespace velmora {

std::string windows_disk_path(std::int64_t number) {
    return "\\\\.\\PhysicalDrive" + std::to_string(number);
}

std::string windows_volume_path(const std::string& letter) {
    return "\\\\.\\" + letter + ":";
}

}  // namespace velmora
