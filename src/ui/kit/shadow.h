// Soft card shadows: the card's outline, moved down, blurred at four times the final size and
// scaled down; cached by size and preset, least recently used first out.
#pragma once

#include <QImage>
#include <QPixmap>
#include <cstddef>

namespace velmora {

// A shadow preset. Invariants: dy, blur, pad >= 0; alpha is clamped into 0...1 when used.
struct ShadowSpec {
    int dy = 0;        // how far the shadow shape is moved down against the card
    int blur = 0;      // the Gaussian's standard deviation is blur / 2 final pixels
    double alpha = 0;  // opacity of the shape before blurring
    int pad = 0;       // margin of the image around the card; the card's offset in its container
    friend bool operator==(const ShadowSpec&, const ShadowSpec&) = default;
};

inline constexpr ShadowSpec SHADOW_LG{4, 16, 0.06, 16};
inline constexpr ShadowSpec SHADOW_SM{2, 10, 0.05, 10};

// Straight-alpha RGBA image of (w + 2 pad) x (h + 2 pad) pixels, times `ratio` for high-DPI
// screens (every length scales, so the look stays the same). No cache.
QImage render_card_shadow_image(double w, double h, double r, int dy, int blur, double alpha,
                                int pad, double ratio = 1.0);

// The shadow as a pixmap of (w + 2 pad) x (h + 2 pad) logical pixels, from the cache or rendered
// and stored on a miss. The key holds w, h and r truncated to whole numbers.
QPixmap card_shadow_photo(double w, double h, double r, int dy, int blur, double alpha, int pad,
                          double ratio = 1.0);

// The opacity of the unblurred shape: 255 * alpha rounded, halves to even, within 0...255.
int shadow_opacity(double alpha);

// Inspection for tests and benchmarks.
struct CacheStats {
    std::size_t entries = 0;
    std::size_t bytes = 0;
    std::size_t max_bytes = 0;
    std::size_t hits = 0;
    std::size_t misses = 0;
};
CacheStats shadow_cache_stats();
void clear_shadow_cache();
// Changes the cache's byte budget (tests); dropping entries at once if needed.
void set_shadow_cache_budget(std::size_t bytes);

}  // namespace velmora
