// Vector icons drawn on a 24-unit grid at four times their size and scaled down with Lanczos,
// cached per kind, colour, size and pixel ratio, and placed centred on canvas points.
#pragma once

#include <QImage>
#include <QPixmap>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/kit/palette.h"
#include "ui/kit/shapes.h"

namespace velmora {

class Canvas;

enum class IconKind { disk, lock, arrow, chevron_down, check, check_bold, info, warn_info };

// An icon kind, its name (tests save their pictures under it) and its stroke
// width in units of the 24-unit design grid.
struct IconKindInfo {
    IconKind kind;
    std::string_view name;
    double stroke;
};

// Every icon kind, in the order of its enum.
inline constexpr std::array<IconKindInfo, 8> ICON_KINDS{{
    {IconKind::disk, "disk", 1.6},
    {IconKind::lock, "lock", 2.0},
    {IconKind::arrow, "arrow", 2.0},
    {IconKind::chevron_down, "chevron_down", 2.0},
    {IconKind::check, "check", 2.0},
    {IconKind::check_bold, "check_bold", 2.4},
    {IconKind::info, "info", 2.0},
    {IconKind::warn_info, "warn_info", 2.0},
}};

// The table's row of `kind`; nullptr for a value outside the enum, which
// then draws as a transparent square.
const IconKindInfo* icon_info(IconKind kind);
// The kind a name names; absent for any other.
std::optional<IconKind> find_icon_kind(std::string_view name);

// Stroke width in working-image pixels of `kind` drawn at `px` device pixels; 0 for a
// value outside the enum.
int icon_stroke_width(IconKind kind, int px);

// The shapes of `kind` in the working image of an icon of `px` pixels.
std::vector<kit::Shape> icon_shapes(IconKind kind, int px);

// px x px straight-alpha RGBA image of the icon in `color` ("#rrggbb"). No cache.
QImage render_icon_image(IconKind kind, std::string_view color, int px);

// The icon as a pixmap of px logical pixels, rendered at round(px * ratio) device pixels and
// cached for the life of the process (the program uses a short, fixed list of icons).
QPixmap icon_photo(IconKind kind, std::string_view color, int px, double ratio = 1.0);

// Places the icon with its centre on (cx, cy) and keeps a reference on the canvas.
void draw_icon(Canvas* canvas, double cx, double cy, int px, IconKind kind, std::string_view color);

// The `disk` icon at max(12, floor(r * 1.25)) pixels; `color` is resolved here.
void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, const ColorPair& color);
void draw_disk_glyph(Canvas* canvas, double cx, double cy, double r, std::string_view color);
int disk_glyph_px(double r);

// Inspection for tests: entries in the icon cache and icons rendered so far.
std::size_t icon_cache_size();
std::size_t icon_render_count();

}  // namespace velmora
