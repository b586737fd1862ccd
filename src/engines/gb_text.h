// Byte counts as gigabytes with two decimals for the engines' closing lines.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// bytes / 1,000,000,000 in fixed point with two decimals and a point as the
// separator, whatever the process locale ("1.50" for 1.5e9 bytes).
std::string gb_two_decimals(std::uint64_t bytes);

}  // namespace velmora
