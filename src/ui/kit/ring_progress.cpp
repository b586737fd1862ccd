// Ring geometry, ring rendering, its cache and the widget.
//
// The track and the arc lie in one band, so the coverage of everything drawn is that of the
// full band whatever the fraction: it is filtered once per size and pixel ratio, and each new
// fraction only filters the arc's own mask.
#include "ui/kit/ring_progress.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

#include "ui/kit/appearance.h"
#include "ui/kit/coverage.h"
#include "ui/kit/lru_cache.h"
#include "ui/kit/shapes.h"

namespace velmora {

int ring_stroke_width(int size) {
    // size * 0.1 in exact decimal arithmetic, so 14.5 and 15.5 are true halves.
    int q = size / 10;
    const int rem = size % 10;
    if (rem > 5 || (rem == 5 && q % 2 == 1)) ++q;
    return std::max(6, q);
}

int ring_fraction_key(double frac) {
    if (!(frac > 0)) return 0;
    if (frac >= 1) return 10000;
    return kit::round_half_even(frac * 10000.0);
}

namespace {

struct RingGeometry {
    int device = 0;  // final edge length in device pixels
    int s = 0;       // working edge length
    double w = 0;    // working stroke
    double c = 0;    // centre
    double R = 0;    // reference radius
    kit::Box band;   // box of the band's outer edge
};

RingGeometry ring_geometry(int size, double ratio) {
    RingGeometry g;
    g.device = std::max(1, static_cast<int>(std::lround(size * ratio)));
    g.s = g.device * 4;
    g.w = ring_stroke_width(size) * 4 * ratio;
    const double pad = g.w / 2 + 2 * 4 * ratio;
    g.c = g.s / 2.0;
    g.R = (g.s - 2 * pad) / 2;
    const double o = g.R + g.w / 2;
    g.band = {g.c - o, g.c - o, g.c + o, g.c + o};
    return g;
}

// The band's filtered coverage, per (device size, stroke).
const std::vector<float>& band_coverage(const RingGeometry& g) {
    static std::map<std::pair<int, int>, std::unique_ptr<std::vector<float>>> bands;
    auto& slot = bands[{g.device, static_cast<int>(std::lround(g.w * 16))}];
    if (!slot) {
        const kit::SpanMask m =
            kit::rasterize({kit::Shape::ellipse_outline(g.band, g.w)}, g.s, g.s);
        slot = std::make_unique<std::vector<float>>(kit::downscale_mask(m, g.device, g.device));
    }
    return *slot;
}

}  // namespace

QImage render_ring_image(int size, double frac, std::string_view track, std::string_view arc,
                         double ratio) {
    if (!(ratio > 0)) ratio = 1.0;
    frac = std::clamp(std::isnan(frac) ? 0.0 : frac, 0.0, 1.0);
    const RingGeometry g = ring_geometry(size, ratio);
    const std::vector<float>& all = band_coverage(g);
    std::vector<float> top;
    if (frac > 0) {
        const double start = -90.0, end = -90.0 + 360.0 * frac;
        std::vector<kit::Shape> shapes{kit::Shape::arc(g.band, start, end, g.w)};
        for (double deg : {start, end}) {
            const double t = deg * std::acos(-1.0) / 180.0;
            shapes.push_back(
                kit::Shape::disc({g.c + g.R * std::cos(t), g.c + g.R * std::sin(t)}, g.w / 2));
        }
        top = kit::downscale_mask(kit::rasterize(shapes, g.s, g.s), g.device, g.device);
    } else {
        top.assign(all.size(), 0.0f);
    }
    return kit::two_tone_to_image(all, top, g.device, g.device, kit::parse_rgb(track),
                                  kit::parse_rgb(arc));
}

namespace {

// size, stroke width, fraction key, ratio in 1/100, dark mode. The mode is part of the key so
// that a ring drawn after a switch to dark never mixes in track images of the light mode.
using RingKey = std::tuple<int, int, int, int, bool>;

struct RingKeyHash {
    std::size_t operator()(const RingKey& k) const {
        return (static_cast<std::size_t>(std::get<0>(k)) * 1000003u) ^
               (static_cast<std::size_t>(std::get<1>(k)) * 10007u) ^
               (static_cast<std::size_t>(std::get<2>(k)) << 20) ^
               (static_cast<std::size_t>(std::get<3>(k)) << 1) ^
               static_cast<std::size_t>(std::get<4>(k));
    }
};

// A long job can ask for all 10,001 fractions of a size; 24 MiB keeps the latest few hundred
// (about 300 rings of 140 pixels), far more than the few that a slow-moving ring revisits.
constexpr std::size_t kRingCacheBytes = 24u << 20;

kit::LruCache<RingKey, QPixmap, RingKeyHash>& ring_cache() {
    static kit::LruCache<RingKey, QPixmap, RingKeyHash> cache(kRingCacheBytes);
    return cache;
}

}  // namespace

QPixmap RingProgress::_ring_photo(int size, double frac, double ratio) {
    if (!(ratio > 0)) ratio = 1.0;
    const int width = ring_stroke_width(size);
    const int fkey = ring_fraction_key(frac);
    const RingKey key{size, width, fkey, static_cast<int>(std::lround(ratio * 100)),
                      Appearance::is_dark()};
    auto& cache = ring_cache();
    if (const QPixmap* hit = cache.get(key)) return *hit;
    // Drawn for the key's own fraction, so an image rendered again after being dropped from the
    // cache looks exactly like the first one.
    const QImage img = render_ring_image(size, fkey / 10000.0, _c(TRACK), _c(INDIGO), ratio);
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(static_cast<double>(img.width()) / std::max(size, 1));
    return cache.put(key, pm, static_cast<std::size_t>(img.sizeInBytes()));
}

CacheStats RingProgress::cache_stats() {
    auto& c = ring_cache();
    return {c.size(), c.cost(), c.max_cost(), c.hits(), c.misses()};
}

void RingProgress::clear_cache() {
    ring_cache().clear();
}

void RingProgress::set_cache_budget(std::size_t bytes) {
    ring_cache().set_max_cost(bytes);
}

RingProgress::RingProgress(QWidget* master, int size, ColorPair bg)
    : RingProgress(master, size, std::string_view(_c(bg))) {}

namespace {

// Screen readers see a progress bar from 0 to 100 whose value is the ring's
// percentage (rounded to even, as the ring's own text), and whose
// description is the line below it.
class RingAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit RingAccessible(RingProgress* ring)
        : QAccessibleWidget(ring, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString("%1 %").arg(percent());
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return ring()->center_lines()[1];
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return percent(); }
    void setCurrentValue(const QVariant&) override {}  // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  private:
    const RingProgress* ring() const { return static_cast<const RingProgress*>(widget()); }
    int percent() const { return static_cast<int>(std::nearbyint(ring()->frac() * 100)); }
};

QAccessibleInterface* ring_factory(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("velmora::RingProgress") || !object->isWidgetType())
        return nullptr;
    return new RingAccessible(static_cast<RingProgress*>(object));
}

}  // namespace

RingProgress::RingProgress(QWidget* master, int size, std::string_view bg)
    : Canvas(master, std::string(bg), size, size), size_(size) {
    static const bool installed = [] {
        QAccessible::installFactory(ring_factory);
        return true;
    }();
    (void)installed;
    redraw();
}

void RingProgress::set(double frac, const std::array<QString, 2>& center_lines) {
    const double before = _frac;
    _frac = std::isnan(frac) ? 0.0 : std::clamp(frac, 0.0, 1.0);
    _center_lines = center_lines;
    redraw();
    if (QAccessible::isActive() && before != _frac) {
        QAccessibleValueChangeEvent event(this, static_cast<int>(std::nearbyint(_frac * 100)));
        QAccessible::updateAccessibility(&event);
    }
}

QFont RingProgress::line_font(int size, int line, const QString& text) {
    QFont font{qstr(FONT)};
    font.setBold(line == 0);
    double pt = line == 0 ? 22 : 11;
    const QPointF centre = line == 0 ? first_line_centre(size) : second_line_centre(size);
    const double r = size / 2.0 - ring_stroke_width(size) - RING_TEXT_MARGIN;
    // Every corner of the text's box must lie inside the circle of radius r.
    for (; pt > 6; pt -= 0.5) {
        font.setPointSizeF(pt);
        const QFontMetricsF fm(font);
        const double half_w = fm.horizontalAdvance(text) / 2.0;
        const double half_h = fm.height() / 2.0;
        const double dy = std::abs(centre.y() - size / 2.0) + half_h;
        if (half_w * half_w + dy * dy <= r * r) break;
    }
    return font;
}

void RingProgress::redraw() {
    clear();
    _photo = _ring_photo(size_, _frac, render_ratio());
    add_image(QPointF(0, 0), _photo);
    add_text(first_line_centre(size_), _center_lines[0], line_font(size_, 0, _center_lines[0]),
             _c(TEXT));
    add_text(second_line_centre(size_), _center_lines[1], line_font(size_, 1, _center_lines[1]),
             _c(SUBTEXT));
}

}  // namespace velmora
