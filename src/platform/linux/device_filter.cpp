// Reading the list of devices a run may see.
#include "platform/linux/device_filter.h"

#include "inventory/blanks.h"

namespace velmora {

// Turns a comma-separated value into a DeviceFilter, trimming each entry, dropping blank ones and
// putting "/dev/" before those without a leading slash.
DeviceFilter parse_device_filter(std::optional<std::string_view> value) {
    DeviceFilter f;
    if (!value || trim_view(*value).empty()) return f;
    // Set before any entry is read, so "," restricts too: no entry remains and names() refuses
    // every path.
    f.restricts = true;
    std::string_view rest = *value;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view entry = trim_view(rest.substr(0, comma));
        if (!entry.empty()) {
            std::string path(entry);
            if (!path.starts_with('/')) path = "/dev/" + path;
            f.entries.insert(std::move(path));
        }
        // Must come before the next step: npos + 1 wraps to 0, nothing would be removed and the
        // loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return f;
}

}  // namespace velmora
