// Row-by-row rasterisation of rounded rectangles, ellipses, arcs and wide lines.
#include "ui/kit/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::kit {

namespace {

// Pixels whose centres lie in the closed interval [l, r].
Span pixels_in(double l, double r) {
    return Span{static_cast<int>(std::ceil(l)), static_cast<int>(std::floor(r)) + 1};
}

// The area of a box: from the outer edge of its first pixel to that of its last one.
struct Area {
    double l, t, r, b;
};

// Box corners snap to whole pixels by truncation, as in common raster libraries.
Area area_of(const Box& b) {
    auto snap = [](double v) { return std::trunc(v); };
    return {snap(std::min(b.x0, b.x1)) - 0.5, snap(std::min(b.y0, b.y1)) - 0.5,
            snap(std::max(b.x0, b.x1)) + 0.5, snap(std::max(b.y0, b.y1)) + 0.5};
}

Area inset(const Area& a, double w) {
    return {a.l + w, a.t + w, a.r - w, a.b - w};
}

bool is_empty(const Area& a) {
    return a.r <= a.l || a.b <= a.t;
}

// Horizontal extent of a rounded rectangle at height y; false when the row misses it.
bool rounded_rect_row(const Area& a, double radius, double y, double& l, double& r) {
    if (is_empty(a) || y < a.t || y > a.b) return false;
    const double rr = std::clamp(radius, 0.0, std::min(a.r - a.l, a.b - a.t) / 2);
    double d = 0;
    if (y < a.t + rr) {
        d = a.t + rr - y;
    } else if (y > a.b - rr) {
        d = y - (a.b - rr);
    }
    const double in = rr - std::sqrt(std::max(0.0, rr * rr - d * d));
    l = a.l + in;
    r = a.r - in;
    return l <= r;
}

bool ellipse_row(const Area& a, double y, double& l, double& r) {
    if (is_empty(a)) return false;
    const double rx = (a.r - a.l) / 2, ry = (a.b - a.t) / 2;
    const double cx = (a.l + a.r) / 2, cy = (a.t + a.b) / 2;
    const double dy = (y - cy) / ry;
    if (dy < -1 || dy > 1) return false;
    const double half = rx * std::sqrt(1 - dy * dy);
    l = cx - half;
    r = cx + half;
    return true;
}

// Pixels of `outer` that are not in `inner` (up to two runs).
void subtract(Span outer, Span inner, std::vector<Span>& out) {
    if (inner.x0 >= inner.x1 || inner.x1 <= outer.x0 || inner.x0 >= outer.x1) {
        out.push_back(outer);
        return;
    }
    if (inner.x0 > outer.x0) out.push_back({outer.x0, inner.x0});
    if (inner.x1 < outer.x1) out.push_back({inner.x1, outer.x1});
}

// The band of an outlined rounded rectangle or ellipse on one row.
template <typename RowFn>
void band_row(RowFn row, const Area& outer, double w, double y, std::vector<Span>& out) {
    double l, r;
    if (!row(outer, y, l, r)) return;
    const Span o = pixels_in(l, r);
    const Area in = inset(outer, w);
    double il, ir;
    if (w <= 0 || is_empty(in) || !row(in, y, il, ir)) {
        out.push_back(o);
        return;
    }
    // The inner area is open: a pixel centre on its edge belongs to the band.
    Span i{static_cast<int>(std::floor(il)) + 1, static_cast<int>(std::ceil(ir))};
    subtract(o, i, out);
}

// Narrows [lo, hi] to the x that satisfy a * x + b >= 0.
void constrain(double a, double b, double& lo, double& hi) {
    if (a > 0) {
        lo = std::max(lo, -b / a);
    } else if (a < 0) {
        hi = std::min(hi, -b / a);
    } else if (b < 0) {
        hi = lo - 1;
    }
}

constexpr double kDeg = std::numbers::pi / 180.0;

void arc_row(const Shape& s, double y, std::vector<Span>& out) {
    const Area outer = area_of(s.box);
    std::vector<Span> band;
    band_row(
        [](const Area& a, double yy, double& l, double& r) { return ellipse_row(a, yy, l, r); },
        outer, s.width, y, band);
    if (band.empty()) return;
    double a0 = s.start_deg, a1 = s.end_deg;
    if (a1 < a0) a1 += 360.0 * std::ceil((a0 - a1) / 360.0);
    if (a1 - a0 >= 360.0) {
        out.insert(out.end(), band.begin(), band.end());
        return;
    }
    const double cx = (outer.l + outer.r) / 2, cy = (outer.t + outer.b) / 2;
    const double vy = y - cy;
    // Pieces of at most 90 degrees are each the meeting of two half-planes through the centre.
    const int pieces = std::max(1, static_cast<int>(std::ceil((a1 - a0) / 90.0)));
    for (int p = 0; p < pieces; ++p) {
        const double t0 = (a0 + (a1 - a0) * p / pieces) * kDeg;
        const double t1 = (a0 + (a1 - a0) * (p + 1) / pieces) * kDeg;
        const double d0x = std::cos(t0), d0y = std::sin(t0);
        const double d1x = std::cos(t1), d1y = std::sin(t1);
        double lo = -1e300, hi = 1e300;
        constrain(-d0y, d0x * vy, lo, hi);  // cross(d0, v) >= 0
        constrain(d1y, -vy * d1x, lo, hi);  // cross(v, d1) >= 0
        if (lo > hi) continue;
        const Span sector = pixels_in(cx + std::max(lo, -1e9), cx + std::min(hi, 1e9));
        for (const Span& b : band) {
            const Span c{std::max(b.x0, sector.x0), std::min(b.x1, sector.x1)};
            if (c.x0 < c.x1) out.push_back(c);
        }
    }
}

void line_row(const Shape& line, double y, std::vector<Span>& out) {
    // End points snap to whole pixels by truncation, like box corners.
    Shape s = line;
    s.p0 = {std::trunc(line.p0.x), std::trunc(line.p0.y)};
    s.p1 = {std::trunc(line.p1.x), std::trunc(line.p1.y)};
    const double dx = s.p1.x - s.p0.x, dy = s.p1.y - s.p0.y;
    const double len = std::hypot(dx, dy);
    if (len == 0) return;
    // Unit normal; a tiny shift along it makes even widths on whole coordinates cover exactly
    // `width` pixels instead of width + 1.
    const double nx = -dy / len, ny = dx / len;
    const double h = s.width / 2;
    const double e = 1e-7;
    const Point q[4] = {{s.p0.x + nx * (h + e), s.p0.y + ny * (h + e)},
                        {s.p1.x + nx * (h + e), s.p1.y + ny * (h + e)},
                        {s.p1.x - nx * (h - e), s.p1.y - ny * (h - e)},
                        {s.p0.x - nx * (h - e), s.p0.y - ny * (h - e)}};
    const double mx = (s.p0.x + s.p1.x) / 2 + nx * e, my = (s.p0.y + s.p1.y) / 2 + ny * e;
    double lo = -1e300, hi = 1e300;
    for (int i = 0; i < 4; ++i) {
        const Point& p = q[i];
        const Point& n = q[(i + 1) % 4];
        const double ex = n.x - p.x, ey = n.y - p.y;
        // cross(edge, P - p) = ex * (y - p.y) - ey * (x - p.x), signed to hold at the middle.
        const double sign = (ex * (my - p.y) - ey * (mx - p.x)) >= 0 ? 1.0 : -1.0;
        constrain(sign * -ey, sign * (ex * (y - p.y) + ey * p.x), lo, hi);
    }
    if (lo > hi) return;
    const Span sp = pixels_in(lo, hi);
    if (sp.x0 < sp.x1) out.push_back(sp);
}

}  // namespace

Shape Shape::filled_rounded_rect(Box b, double r) {
    Shape s;
    s.kind = Kind::FilledRoundedRect;
    s.box = b;
    s.radius = r;
    return s;
}

Shape Shape::rounded_rect_outline(Box b, double r, double w) {
    Shape s = filled_rounded_rect(b, r);
    s.kind = Kind::RoundedRectOutline;
    s.width = w;
    return s;
}

Shape Shape::filled_ellipse(Box b) {
    Shape s;
    s.kind = Kind::FilledEllipse;
    s.box = b;
    return s;
}

Shape Shape::disc(Point c, double r) {
    return filled_ellipse({c.x - r, c.y - r, c.x + r, c.y + r});
}

Shape Shape::ellipse_outline(Box b, double w) {
    Shape s = filled_ellipse(b);
    s.kind = Kind::EllipseOutline;
    s.width = w;
    return s;
}

Shape Shape::arc(Box b, double start_deg, double end_deg, double w) {
    Shape s = ellipse_outline(b, w);
    s.kind = Kind::Arc;
    s.start_deg = start_deg;
    s.end_deg = end_deg;
    return s;
}

Shape Shape::line(Point a, Point b, double w) {
    Shape s;
    s.kind = Kind::Line;
    s.p0 = a;
    s.p1 = b;
    s.width = w;
    return s;
}

void shape_row_runs(const Shape& s, double y, std::vector<Span>& out) {
    double l, r;
    switch (s.kind) {
        case Shape::Kind::FilledRoundedRect:
            if (rounded_rect_row(area_of(s.box), s.radius + 0.5, y, l, r)) {
                out.push_back(pixels_in(l, r));
            }
            break;
        case Shape::Kind::RoundedRectOutline: {
            // Outer minus inner; the inner corners keep their centres, so their radius shrinks
            // by the width.
            const Area outer = area_of(s.box);
            const double radius = s.radius + 0.5;
            if (!rounded_rect_row(outer, radius, y, l, r)) break;
            const Span o = pixels_in(l, r);
            const Area in = inset(outer, s.width);
            double il, ir;
            if (s.width <= 0 || is_empty(in) ||
                !rounded_rect_row(in, std::max(0.0, radius - s.width), y, il, ir)) {
                out.push_back(o);
            } else {
                subtract(
                    o, Span{static_cast<int>(std::floor(il)) + 1, static_cast<int>(std::ceil(ir))},
                    out);
            }
            break;
        }
        case Shape::Kind::FilledEllipse:
            if (ellipse_row(area_of(s.box), y, l, r)) out.push_back(pixels_in(l, r));
            break;
        case Shape::Kind::EllipseOutline:
            band_row([](const Area& a, double yy, double& ll,
                        double& rr) { return ellipse_row(a, yy, ll, rr); },
                     area_of(s.box), s.width, y, out);
            break;
        case Shape::Kind::Arc:
            arc_row(s, y, out);
            break;
        case Shape::Kind::Line:
            line_row(s, y, out);
            break;
    }
}

SpanMask rasterize(const std::vector<Shape>& shapes, int width, int height) {
    SpanMask mask(width, height);
    std::vector<Span> runs;
    for (int y = 0; y < height; ++y) {
        runs.clear();
        for (const Shape& s : shapes) shape_row_runs(s, y, runs);
        mask.append_row(runs);
    }
    return mask;
}

}  // namespace velmora::kit
