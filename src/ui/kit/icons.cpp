// The icon table, icon rendering and the icon cache.
#include "ui/kit/icons.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "ui/kit/canvas.h"
#include "ui/kit/coverage.h"

namespace velmora {

using kit::Box;
using kit::Point;
using kit::Shape;

namespace {

// Design stroke width of each kind; 0 marks a value outside the enum.
double design_width(IconKind kind) {
    const IconKindInfo* info = icon_info(kind);
    return info != nullptr ? info->stroke : 0.0;
}

// A polyline through three points whose bend is filled with a disc of diameter w.
void rounded_polyline(std::vector<Shape>& out, Point a, Point b, Point c, double w) {
    out.push_back(Shape::line(a, b, w));
    out.push_back(Shape::line(b, c, w));
    out.push_back(Shape::disc(b, w / 2));
}

// Counts calls of render_icon_image, including direct ones that bypass the cache; a cache hit in
// icon_photo leaves it unchanged.
std::size_t g_renders = 0;

}  // namespace

// The pointer leads into the constant table, so it stays valid and must not be freed.
const IconKindInfo* icon_info(IconKind kind) {
    for (const IconKindInfo& i : ICON_KINDS)
        if (i.kind == kind) return &i;
    return nullptr;
}

std::optional<IconKind> find_icon_kind(std::string_view name) {
    for (const IconKindInfo& i : ICON_KINDS)
        if (i.name == name) return i.kind;
    return std::nullopt;
}

int icon_stroke_width(IconKind kind, int px) {
    const double f = design_width(kind);
    if (f == 0.0) return 0;
    // Working pixels per grid unit, the same factor as in icon_shapes. At px = 24 it is 4, so the
    // disk's stroke of 1.6 becomes 6.4 and rounds to 6.
    const double k = px * 4 / 24.0;
    // Tiny icons would round to a stroke of 0 and vanish: at px = 1 a stroke of 2.0 is only 0.33
    // working pixels.
    return std::max(1, kit::round_half_even(f * k));
}

std::vector<Shape> icon_shapes(IconKind kind, int px) {
    std::vector<Shape> s;
    const double f = design_width(kind);
    if (f == 0.0 || px <= 0) return s;
    const double k = px * 4 / 24.0;
    // The stroke is already scaled and rounded to whole working pixels, so unlike the coordinates
    // and radii below it must not be multiplied by k again.
    const double w = icon_stroke_width(kind, px);
    auto P = [k](double x, double y) { return Point{x * k, y * k}; };
    auto B = [k](double x0, double y0, double x1, double y1) {
        return Box{x0 * k, y0 * k, x1 * k, y1 * k};
    };
    // A value outside the enum has already returned above with a design width of 0, so the switch
    // needs no default.
    switch (kind) {
        case IconKind::disk:
            s.push_back(Shape::rounded_rect_outline(B(3, 4, 21, 20), 3 * k, w));
            s.push_back(Shape::line(P(3, 14), P(21, 14), w));
            s.push_back(Shape::disc(P(7, 17), 1.15 * k));
            break;
        case IconKind::lock:
            s.push_back(Shape::rounded_rect_outline(B(5, 11, 19, 20), 2 * k, w));
            s.push_back(Shape::arc(B(8, 3, 16, 11), 180, 360, w));
            break;
        case IconKind::arrow:
            s.push_back(Shape::line(P(5, 12), P(19, 12), w));
            // The head bends at the shaft's end (19, 12), so the disc at the bend covers that
            // joint as well.
            rounded_polyline(s, P(13, 6), P(19, 12), P(13, 18), w);
            break;
        case IconKind::chevron_down:
            rounded_polyline(s, P(6, 9), P(12, 15), P(18, 9), w);
            break;
        case IconKind::check:
        // Both checks share one path; only the stroke from the table, 2.0 or 2.4, tells them
        // apart.
        case IconKind::check_bold:
            rounded_polyline(s, P(20, 6), P(9, 17), P(4, 12), w);
            break;
        case IconKind::info:
        case IconKind::warn_info:
            s.push_back(Shape::ellipse_outline(B(3, 3, 21, 21), w));
            s.push_back(Shape::line(P(12, 8), P(12, kind == IconKind::info ? 12 : 13), w));
            s.push_back(Shape::disc(P(12, 16), 1.1 * k));
            break;
    }
    return s;
}

QImage render_icon_image(IconKind kind, std::string_view color, int px) {
    ++g_renders;
    px = std::max(px, 1);
    // Must use the same factor of 4 as icon_shapes, or the shapes would not fill the mask.
    const int s = px * 4;
    const kit::SpanMask mask = kit::rasterize(icon_shapes(kind, px), s, s);
    return kit::coverage_to_image(kit::downscale_mask(mask, px, px), px, px, kit::parse_rgb(color));
}

namespace {
using IconKey = std::tuple<IconKind, std::string, int, int>;  // ratio in 1/100
std::map<IconKey, QPixmap>& icon_cache() {
    static std::map<IconKey, QPixmap> cache;
    return cache;
}
}  // namespace

QPixmap icon_photo(IconKind kind, std::string_view color, int px, double ratio) {
    // Written as a negation so that NaN falls back to 1.0 along with zero and negative ratios.
    if (!(ratio > 0)) ratio = 1.0;
    // The key owns a copy of the colour text because the entry outlives the caller's view. Ratios
    // that round to the same hundredth, such as 1.25 and 1.251, share one pixmap.
    const IconKey key{kind, std::string(color), px, static_cast<int>(std::lround(ratio * 100))};
    auto& cache = icon_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const int device_px = std::max(1, static_cast<int>(std::lround(px * ratio)));
    QPixmap pm = QPixmap::fromImage(render_icon_image(kind, color, device_px));
    // Uses the ratio actually reached, not the one asked for: px = 18 at 1.25 renders 23 device
    // pixels, and 23 / 18 keeps the logical size at exactly 18.
    pm.setDevicePixelRatio(static_cast<double>(device_px) / std::max(px, 1));
    cache.emplace(key, pm);
    return pm;
}

void draw_icon(Canvas* canvas, double cx, double cy, int px, IconKind kind,
               std::string_view color) {
    const QPixmap pm = icon_photo(kind, color, px, canvas->render_ratio());
    canvas->add_image_centered(QPointF(cx, cy), pm);
    canvas->_icon_refs.push_back(pm);
}

int disk_glyph_px(double r) {
    // The floor of 12 holds for every r below 10.4; from there the glyph grows, and r = 16 gives
    // 20.
    return std::max(12, static_cast<int>(std::floor(r * 1.25)));
}

void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, const ColorPair& color) {
    // The colour is fixed at the moment of the call, so a glyph drawn before a change of
    // appearance mode keeps its old colour until it is drawn again.
    draw_icon(canvas, cx, cy, disk_glyph_px(r), IconKind::disk, _c(color));
}

void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, std::string_view color) {
    draw_icon(canvas, cx, cy, disk_glyph_px(r), IconKind::disk, _c(color));
}

std::size_t icon_cache_size() {
    return icon_cache().size();
}
std::size_t icon_render_count() {
    return g_renders;
}

}  // namespace velmora
