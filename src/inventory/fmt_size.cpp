// Size texts. std::to_chars is used rather than printf: it ignores the C
// locale (a German locale would print a comma) and rounds the exact binary
// value the same way on every C library, MinGW's included.
#include "inventory/fmt_size.h"

#include <charconv>

namespace velmora {
namespace {

std::string fixed(double value, int decimals, const char* unit) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return std::string("? ") + unit;  // cannot happen below 2^64
    return std::string(buf, end) + " " + unit;
}

}  // namespace

std::string fmt_size(std::uint64_t bytes) {
    if (bytes == 0) return "0 GB";
    if (bytes < 1'000'000'000'000ULL) {
        return fixed(static_cast<double>(bytes) / 1e9, 1, "GB");
    }
    return fixed(static_cast<double>(bytes) / 1e12, 2, "TB");
}

std::string fmt_size(const std::optional<std::uint64_t>& bytes) {
    return fmt_size(bytes.value_or(0));
}

}  // namespace velmora
