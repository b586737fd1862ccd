// From filtered coverage to straight-alpha RGBA pixels.
#include "ui/kit/coverage.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/lanczos.h"

namespace velmora::kit {

namespace {

// Span masks become coverage planes, and the planes become images with straight alpha.
// downscale_mask runs the two Lanczos passes and returns a row-major plane; the image functions
// read w * h floats from it without checking its size. Ringing can carry its values slightly
// outside 0..1, and clamping them is left to the pixel conversion.
int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Adds a half before truncating, then clamps, so filter overshoot cannot wrap: 260.1 gives 255,
// not 4.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255));
}

}  // namespace

int round_half_even(double v) {
    return static_cast<int>(std::nearbyint(v));
}

Rgb parse_rgb(std::string_view hex) {
    Rgb out{0, 0, 0};
    if (hex.size() != 7 || hex[0] != '#') return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_digit(hex[1 + 2 * i]), lo = hex_digit(hex[2 + 2 * i]);
        // One bad digit also drops the channels already read, so a partly parsed colour is never
        // returned.
        if (hi < 0 || lo < 0) return Rgb{0, 0, 0};
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::vector<float> downscale_mask(const SpanMask& mask, int out_w, int out_h) {
    // Both shared pointers are held to the end, because fetching the second table may evict the
    // first from the cache.
    const auto tx_table = lanczos_table(mask.width(), out_w);
    const auto ty_table = lanczos_table(mask.height(), out_h);
    const LanczosTable& tx = *tx_table;
    const LanczosTable& ty = *ty_table;
    std::vector<float> rows(static_cast<std::size_t>(mask.height()) *
                            static_cast<std::size_t>(out_w));
    lanczos_rows_from_mask(mask, tx, rows.data());
    // The horizontal result is stored with 8-bit precision between the passes in common
    // resamplers; clamping it to the valid range keeps their ringing the same.
    for (float& v : rows) v = std::clamp(v, 0.0f, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h));
    lanczos_columns(rows.data(), out_w, ty, out.data());
    return out;
}

QImage coverage_to_image(const std::vector<float>& coverage, int w, int h, Rgb c) {
    QImage img(w, h, QImage::Format_RGBA8888);
    const auto row_len = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        auto* px = img.scanLine(y);
        const float* cov = coverage.data() + static_cast<std::size_t>(y) * row_len;
        for (int x = 0; x < w; ++x, px += 4) {
            const std::uint8_t a = to_byte(cov[x] * 255.0f);
            px[0] = a ? c[0] : 0;
            px[1] = a ? c[1] : 0;
            px[2] = a ? c[2] : 0;
            px[3] = a;
        }
    }
    return img;
}

QImage two_tone_to_image(const std::vector<float>& all, const std::vector<float>& top, int w, int h,
                         Rgb c_under, Rgb c_top) {
    QImage img(w, h, QImage::Format_RGBA8888);
    const auto row_len = static_cast<std::size_t>(w);
    for (int y = 0; y < h; ++y) {
        auto* px = img.scanLine(y);
        const std::size_t row = static_cast<std::size_t>(y) * row_len;
        const float* all_row = all.data() + row;
        const float* top_row = top.data() + row;
        for (int x = 0; x < w; ++x, px += 4) {
            const float a = std::clamp(all_row[x], 0.0f, 1.0f);
            // Capping t at a keeps the lower colour's share, a - t, from going negative where the
            // two planes ring differently.
            const float t = std::clamp(top_row[x], 0.0f, a);
            const std::uint8_t a8 = to_byte(a * 255.0f);
            // Keeps the division below away from zero: an a under about 0.002 rounds to alpha 0.
            if (a8 == 0) {
                px[0] = px[1] = px[2] = px[3] = 0;
                continue;
            }
            const float u = a - t;
            for (std::size_t ch = 0; ch < 3; ++ch) {
                // Dividing the premultiplied mix by a gives the straight colour: a = 0.8, t = 0.2,
                // top 200 and under 100 make (40 + 60) / 0.8 = 125.
                px[ch] = to_byte((t * c_top[ch] + u * c_under[ch]) / a);
            }
            px[3] = a8;
        }
    }
    return img;
}

}  // namespace velmora::kit
