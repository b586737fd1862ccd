// fmt_size: a byte count as the size text shown everywhere ("500.1 GB",
// "2.00 TB"), in decimal units and always with a point as decimal separator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// 0 → "0 GB"; below 10^12 one decimal in GB; from there two decimals in TB.
// The double quotient is rounded to nearest, an exact tie to the even digit.
std::string fmt_size(std::uint64_t bytes);
std::string fmt_size(const std::optional<std::uint64_t>& bytes);  // absent → "0 GB"

}  // namespace velmora
