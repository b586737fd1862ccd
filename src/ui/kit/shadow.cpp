// Shadow rendering and the shadow cache.
//
// The shape has one colour, so blurring its four channels alike is blurring one coverage mask
// and multiplying. Blur and Lanczos are both separable: each distinct row of the mask (a run of
// a rounded rectangle; most rows are the same) is blurred and filtered once along x at 4x
// width, then the narrow plane is blurred and filtered along y.
#include "ui/kit/shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "ui/kit/box_blur.h"
#include "ui/kit/coverage.h"
#include "ui/kit/lanczos.h"
#include "ui/kit/lru_cache.h"
#include "ui/kit/palette.h"
#include "ui/kit/shapes.h"

namespace velmora {

int shadow_opacity(double alpha) {
    if (!(alpha > 0)) return 0;  // also NaN
    return std::clamp(kit::round_half_even(255.0 * std::min(alpha, 1.0)), 0, 255);
}

QImage render_card_shadow_image(double w, double h, double r, int dy, int blur, double alpha,
                                int pad, double ratio) {
    if (!(ratio > 0)) ratio = 1.0;
    const int W = std::max(1, static_cast<int>(std::lround(std::floor(w + 2 * pad) * ratio)));
    const int H = std::max(1, static_cast<int>(std::lround(std::floor(h + 2 * pad) * ratio)));
    const int W4 = W * 4, H4 = H * 4;
    const double q = 4 * ratio;  // working pixels per logical pixel
    const double radius = std::max(1.0, std::floor(r)) * q;
    const kit::Box box{pad * q, (pad + dy) * q, (pad + w) * q, (pad + dy + h) * q};
    const kit::Shape shape = kit::Shape::filled_rounded_rect(box, radius);
    const double opacity = shadow_opacity(alpha) / 255.0;

    const kit::BoxKernel kernel = kit::box_kernel_for_sigma(blur * 4 * 0.5 * ratio);
    const auto tx_table = kit::lanczos_table(W4, W);
    const auto ty_table = kit::lanczos_table(H4, H);
    const kit::LanczosTable& tx = *tx_table;
    const kit::LanczosTable& ty = *ty_table;
    const auto row_len = static_cast<std::size_t>(W);  // floats per row of the narrow plane

    // Along x: one blurred, filtered row per distinct run. The buffers are kept between calls
    // (UI thread only) so that a live resize does not map fresh pages for every image.
    static thread_local std::vector<float> plane, line, scratch, cov;
    static thread_local std::vector<kit::Span> runs;
    plane.assign(static_cast<std::size_t>(H4) * row_len, 0.0f);
    line.resize(static_cast<std::size_t>(W4));
    kit::Span last{0, 0};
    int last_row = -1;
    for (int y = 0; y < H4; ++y) {
        runs.clear();
        kit::shape_row_runs(shape, y, runs);
        float* dst = plane.data() + static_cast<std::size_t>(y) * row_len;
        if (runs.empty()) continue;
        const kit::Span run{std::clamp(runs[0].x0, 0, W4), std::clamp(runs[0].x1, 0, W4)};
        if (run.x0 >= run.x1) continue;
        if (last_row >= 0 && run.x0 == last.x0 && run.x1 == last.x1) {
            std::memcpy(dst, plane.data() + static_cast<std::size_t>(last_row) * row_len,
                        sizeof(float) * row_len);
            continue;
        }
        std::fill(line.begin(), line.end(), 0.0f);
        std::fill(line.begin() + run.x0, line.begin() + run.x1, 1.0f);
        kit::box_blur_line(line.data(), W4, kernel, 3, scratch);
        kit::lanczos_row(line.data(), tx, dst);
        last = run;
        last_row = y;
    }
    // Along y.
    kit::box_blur_columns(plane.data(), W, H4, kernel, 3, scratch);
    cov.resize(row_len * static_cast<std::size_t>(H));
    kit::lanczos_columns(plane.data(), W, ty, cov.data());

    QImage img(W, H, QImage::Format_RGBA8888);
    for (int y = 0; y < H; ++y) {
        auto* px = img.scanLine(y);
        const float* c = cov.data() + static_cast<std::size_t>(y) * row_len;
        for (int x = 0; x < W; ++x, px += 4) {
            const double m = std::clamp(static_cast<double>(c[x]), 0.0, 1.0);
            const int a = static_cast<int>(opacity * m * 255.0 + 0.5);
            if (a == 0) {
                px[0] = px[1] = px[2] = px[3] = 0;
                continue;
            }
            // Colour and opacity were blurred alike.
            for (int ch = 0; ch < 3; ++ch) {
                px[ch] = static_cast<std::uint8_t>(SHADOW_RGB[ch] * m + 0.5);
            }
            px[3] = static_cast<std::uint8_t>(a);
        }
    }
    return img;
}

namespace {

using ShadowKey = std::tuple<int, int, int, int, int, double, int, int>;

struct ShadowKeyHash {
    std::size_t operator()(const ShadowKey& k) const {
        std::size_t h = 1469598103934665603ull;
        auto mix = [&h](std::size_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(static_cast<std::size_t>(std::get<0>(k)));
        mix(static_cast<std::size_t>(std::get<1>(k)));
        mix(static_cast<std::size_t>(std::get<2>(k)));
        mix(static_cast<std::size_t>(std::get<3>(k)));
        mix(static_cast<std::size_t>(std::get<4>(k)));
        mix(std::hash<double>{}(std::get<5>(k)));
        mix(static_cast<std::size_t>(std::get<6>(k)));
        mix(static_cast<std::size_t>(std::get<7>(k)));
        return h;
    }
};

// Live resizing adds one image per intermediate size; 48 MiB holds every card of the screens
// plus the latest few dozen sizes of the largest cards.
constexpr std::size_t kShadowCacheBytes = 48u << 20;

kit::LruCache<ShadowKey, QPixmap, ShadowKeyHash>& shadow_cache() {
    static kit::LruCache<ShadowKey, QPixmap, ShadowKeyHash> cache(kShadowCacheBytes);
    return cache;
}

}  // namespace

QPixmap card_shadow_photo(double w, double h, double r, int dy, int blur, double alpha, int pad,
                          double ratio) {
    if (!(ratio > 0)) ratio = 1.0;
    const ShadowKey key{static_cast<int>(std::floor(w)),
                        static_cast<int>(std::floor(h)),
                        static_cast<int>(std::floor(r)),
                        dy,
                        blur,
                        alpha,
                        pad,
                        static_cast<int>(std::lround(ratio * 100))};
    auto& cache = shadow_cache();
    if (const QPixmap* hit = cache.get(key)) return *hit;
    const QImage img = render_card_shadow_image(w, h, r, dy, blur, alpha, pad, ratio);
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(img.width() / std::max(1.0, std::floor(w + 2 * pad)));
    return cache.put(key, pm, static_cast<std::size_t>(img.sizeInBytes()));
}

CacheStats shadow_cache_stats() {
    auto& c = shadow_cache();
    return {c.size(), c.cost(), c.max_cost(), c.hits(), c.misses()};
}

void clear_shadow_cache() {
    shadow_cache().clear();
}

void set_shadow_cache_budget(std::size_t bytes) {
    shadow_cache().set_max_cost(bytes);
}

}  // namespace velmora
