// Locale-independent "{gb}" text of the engines' closing lines.
#include "engines/gb_text.h"

#include <charconv>

namespace velmora {

std::string gb_two_decimals(std::uint64_t bytes) {
    char buf[64];
    const double gb = static_cast<double>(bytes) / 1e9;
    auto res = std::to_chars(buf, buf + sizeof buf, gb, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

}  // namespace velmora
