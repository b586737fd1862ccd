// Vector icons drawn on a 24-unit grid at four times their size and scaled down with Lanczos,
// cached per kind, colour, size and pixel ratio, and placed centred on canvas points.
#pragma once

#include <QImage>
#include <QPixmap>
#include <string_view>
#include <vector>

#include "ui/kit/palette.h"
#include "ui/kit/shapes.h"

namespace velmora {

class Canvas;

// The icon kinds, in the order of the table that defines them.
inline constexpr std::string_view ICON_KINDS[] = {"disk",  "lock",       "arrow", "chevron_down",
                                                  "check", "check_bold", "info",  "warn_info"};

// Stroke width in working-image pixels of `kind` drawn at `px` device pixels; 0 for an
// unknown kind.
int icon_stroke_width(std::string_view kind, int px);

// The shapes of `kind` in the working image of an icon of `px` pixels (empty if unknown).
std::vector<kit::Shape> icon_shapes(std::string_view kind, int px);

// px x px straight-alpha RGBA image of the icon in `color` ("#rrggbb"). No cache.
QImage render_icon_image(std::string_view kind, std::string_view color, int px);

// The icon as a pixmap of px logical pixels, rendered at round(px * ratio) device pixels and
// cached for the life of the process (the program uses a short, fixed list of icons).
QPixmap icon_photo(std::string_view kind, std::string_view color, int px, double ratio = 1.0);

// Places the icon with its centre on (cx, cy) and keeps a reference on the canvas.
void draw_icon(Canvas* canvas, double cx, double cy, int px, std::string_view kind,
               std::string_view color);

// The `disk` icon at max(12, floor(r * 1.25)) pixels; `color` is resolved here.
void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, const ColorPair& color);
void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, std::string_view color);
int disk_glyph_px(double r);

// Inspection for tests: entries in the icon cache and icons rendered so far.
std::size_t icon_cache_size();
std::size_t icon_render_count();

}  // namespace velmora
