// The checks on shadow-copy device paths, the same on every platform.
#include "os/os_device.h"

namespace velmora {

bool is_snapshot_device_path(const std::string& path) {
    static const std::string prefix = "\\\\?\\GLOBALROOT\\Device\\";
    // The bare prefix fails too: a name of at least one character must follow it. The comparison
    // is case-sensitive.
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = path.substr(prefix.size());
    if (rest.find("..") != std::string::npos || rest.find('/') != std::string::npos ||
        rest.find("\\\\?\\") != std::string::npos)
        return false;
    for (const char ch : rest) {
        // Unsigned, so UTF-8 bytes from 0x80 up pass; a signed char would make them negative and
        // below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace velmora
