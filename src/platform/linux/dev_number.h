// A block device's number (major:minor), the key that ties the mount table,
// sysfs and lsblk's reply to the same device.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct DevNumber {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;

    auto operator<=>(const DevNumber&) const = default;
    std::string text() const { return std::to_string(major) + ":" + std::to_string(minor); }
};

// "8:17" (blanks and a line break around it allowed); absent for anything else.
std::optional<DevNumber> parse_dev_number(std::string_view text);

}  // namespace velmora
