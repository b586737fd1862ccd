// Parsing "major:minor" as sysfs, the mount table and lsblk write it.
#include "platform/linux/dev_number.h"

#include <charconv>

#include "inventory/blanks.h"

namespace velmora {

namespace {
// Splits a "major:minor" text at its first colon and reads both halves as unsigned decimal
// numbers. parse_part accepts a half only when from_chars consumes all of it, so "8:17" gives 8
// and 17, while "8:", "8:17:1" and a number beyond 32 bits give nothing.
std::optional<std::uint32_t> parse_part(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}
}  // namespace

std::optional<DevNumber> parse_dev_number(std::string_view text) {
    text = trim_view(text);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = parse_part(text.substr(0, colon));
    const auto minor = parse_part(text.substr(colon + 1));
    if (!major || !minor) return std::nullopt;
    return DevNumber{*major, *minor};
}

}  // namespace velmora
