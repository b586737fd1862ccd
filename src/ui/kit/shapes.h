// Hard-edged vector shapes of the 4x working images and their rasterisation into runs.
//
// Coordinates follow the usual raster-library convention: pixel i has its centre at i, and a
// box (x0, y0)-(x1, y1) names its first and last pixel, so it covers the area from x0 - 0.5 to
// x1 + 0.5. Fractional box corners and line end points are truncated to whole pixels; radii
// and widths are kept as given. A pixel is covered when its centre lies inside the shape.
#pragma once

#include <vector>

#include "ui/kit/span_mask.h"

namespace velmora::kit {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Point {
    double x = 0, y = 0;
};

struct Shape {
    enum class Kind {
        FilledRoundedRect,   // box, radius
        RoundedRectOutline,  // box, radius, width: the stroke lies inside the box
        FilledEllipse,       // box
        EllipseOutline,      // box, width
        Arc,                 // box, width, start/end in degrees, 0 at 3 o'clock, clockwise
        Line,                // p0, p1, width: centred on the path, ends cut square
    };
    Kind kind = Kind::FilledEllipse;
    Box box;
    Point p0, p1;
    double radius = 0;
    double width = 1;
    double start_deg = 0;
    double end_deg = 0;

    static Shape filled_rounded_rect(Box b, double r);
    static Shape rounded_rect_outline(Box b, double r, double w);
    static Shape filled_ellipse(Box b);
    static Shape disc(Point c, double r);
    static Shape ellipse_outline(Box b, double w);
    static Shape arc(Box b, double start_deg, double end_deg, double w);
    static Shape line(Point a, Point b, double w);
};

// Rasterises the union of `shapes` into a width x height mask.
SpanMask rasterize(const std::vector<Shape>& shapes, int width, int height);

// Adds the runs of one shape on the row whose pixel centres lie at y.
void shape_row_runs(const Shape& shape, double y, std::vector<Span>& out);

}  // namespace velmora::kit
