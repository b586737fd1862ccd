// The last steps shared by icons and rings: 4x coverage masks filtered down to a coverage plane
// and turned into a straight-alpha RGBA image in one or two colours.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/kit/span_mask.h"

namespace velmora::kit {

using Rgb = std::array<std::uint8_t, 3>;
Rgb parse_rgb(std::string_view hex);  // "#rrggbb"; anything else reads as black

// Lanczos-3 downscale of a binary mask to out_w x out_h coverage values (row-major).
std::vector<float> downscale_mask(const SpanMask& mask, int out_w, int out_h);

// A single-colour image: colour `c` at the opacity of each coverage value.
QImage coverage_to_image(const std::vector<float>& coverage, int w, int h, Rgb c);

// Two colours: `all` is the coverage of everything drawn, `top` that of the colour drawn last
// (inside `all`); the premultiplied mix is top * c_top + (all - top) * c_under.
QImage two_tone_to_image(const std::vector<float>& all, const std::vector<float>& top, int w, int h,
                         Rgb c_under, Rgb c_top);

// Halves go to the even neighbour.
int round_half_even(double v);

}  // namespace velmora::kit
