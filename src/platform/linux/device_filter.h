// VELMORA_DEVICES: a comma-separated list of device paths that restricts
// which drives a run lists (the test stand names its loop devices). It can
// only hide drives; what is protected is decided over the whole machine.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kDevicesVariable = "VELMORA_DEVICES";

struct DeviceFilter {
    bool restricts = false;         // false: every drive is listed
    std::set<std::string> entries;  // "/dev/loop3"; a bare "loop3" is read as "/dev/loop3"

    // Whether the device at `path` was named. Without a restriction: true.
    bool names(const std::string& path) const { return !restricts || entries.count(path) > 0; }
};

// Unset or empty: no restriction. Otherwise only the named devices, also
// when none of the entries is usable (then nothing is listed).
DeviceFilter parse_device_filter(std::optional<std::string_view> value);

}  // namespace velmora
