// Extended box blur passes along rows and along columns.
#include "ui/kit/box_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::kit {

// Derives a box kernel from a sigma and applies it to single lines or to all columns of a plane.
// Both blurs keep a running sum of the inner samples, so the work per sample does not grow with
// the radius, and add the two outer samples weighted by edge. Each pass reads from a copy in
// scratch, because its output overwrites the input. A kernel with radius 0 and edge 0 changes
// nothing, so both return at once.
BoxKernel box_kernel_for_sigma(double sigma, int passes) {
    BoxKernel k;
    if (sigma <= 0) return k;
    // Variances add up over the passes, so each gets an equal share. Sigma 2 in 3 passes gives
    // sigma2 1.333, l 1, a 0.375 and r 1.375, hence weight 0.267 and edge 0.1; 3 * 0.267 + 2 * 0.1
    // makes 1, which keeps the brightness.
    const double sigma2 = sigma * sigma / passes;
    const double L = std::sqrt(12.0 * sigma2 + 1.0);
    const double l = std::floor((L - 1.0) / 2.0);
    double a = (2 * l + 1) * (l * (l + 1) - 3 * sigma2);
    a /= 6 * (sigma2 - (l + 1) * (l + 1));
    const double r = l + a;  // fractional radius
    k.radius = static_cast<int>(l);
    k.weight = static_cast<float>(1.0 / (2 * r + 1));
    k.edge = static_cast<float>((1.0 - (2 * l + 1) / (2 * r + 1)) / 2);
    return k;
}

void box_blur_line(float* data, int n, const BoxKernel& k, int passes,
                   std::vector<float>& scratch) {
    if (n <= 0 || (k.radius == 0 && k.edge == 0)) return;
    const int r = k.radius;
    // The outermost reads are c[-r - 1] and c[n + r], so each side needs r + 1 extra samples.
    const int pad = r + 1;
    scratch.resize(static_cast<std::size_t>(n + 2 * pad));
    float* ext = scratch.data();
    for (int p = 0; p < passes; ++p) {
        std::fill(ext, ext + pad, data[0]);
        std::memcpy(ext + pad, data, sizeof(float) * static_cast<std::size_t>(n));
        std::fill(ext + pad + n, ext + n + 2 * pad, data[n - 1]);
        const float* c = ext + pad;  // c[i] is data[i] with repeated edges
        double acc = 0;
        for (int i = -r; i <= r; ++i) acc += c[i];
        for (int x = 0; x < n; ++x) {
            data[x] = static_cast<float>(acc * k.weight + (c[x - r - 1] + c[x + r + 1]) * k.edge);
            // Moves the window on to x + 1, so this must follow the output for x.
            acc += c[x + r + 1] - c[x - r];
        }
    }
}

namespace {

// One output row of a vertical pass; the rows never overlap.
void column_step(float* __restrict dst, float* __restrict acc, const float* __restrict before,
                 const float* __restrict after, const float* __restrict leaving, float w, float e,
                 std::size_t n) {
    // Working along rows advances every column's sum together and reads memory in sequence.
    for (std::size_t x = 0; x < n; ++x) {
        dst[x] = acc[x] * w + (before[x] + after[x]) * e;
        acc[x] += after[x] - leaving[x];
    }
}

}  // namespace

void box_blur_columns(float* plane, int width, int height, const BoxKernel& k, int passes,
                      std::vector<float>& scratch) {
    if (height <= 0 || width <= 0 || (k.radius == 0 && k.edge == 0)) return;
    const int r = k.radius;
    const auto W = static_cast<std::size_t>(width);
    // scratch: a copy of the plane and one accumulator row.
    scratch.resize(W * static_cast<std::size_t>(height) + W);
    float* copy = scratch.data();
    float* acc = copy + W * static_cast<std::size_t>(height);
    auto row = [&](int y) {
        // Clamping repeats the edge rows without storing padding: with height 4, row(-2) is row 0
        // and row(5) is row 3.
        return copy + W * static_cast<std::size_t>(std::clamp(y, 0, height - 1));
    };
    for (int p = 0; p < passes; ++p) {
        std::memcpy(copy, plane, sizeof(float) * W * static_cast<std::size_t>(height));
        std::fill(acc, acc + W, 0.0f);
        for (int i = -r; i <= r; ++i) {
            const float* s = row(i);
            for (std::size_t x = 0; x < W; ++x) acc[x] += s[x];
        }
        for (int y = 0; y < height; ++y) {
            column_step(plane + W * static_cast<std::size_t>(y), acc, row(y - r - 1),
                        row(y + r + 1), row(y - r), k.weight, k.edge, W);
        }
    }
}

}  // namespace velmora::kit
