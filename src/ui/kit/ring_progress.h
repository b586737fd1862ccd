// RingProgress: a track ring, an indigo arc growing clockwise from 12 o'clock with round ends,
// and two centre lines of text. Ring images are rendered at 4x, scaled down and shared by all
// rings through a bounded cache.
#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <array>
#include <string_view>

#include "ui/kit/canvas.h"
#include "ui/kit/palette.h"
#include "ui/kit/shadow.h"

namespace velmora {

// Stroke width in final pixels: max(6, size * 0.1 rounded with halves to even).
int ring_stroke_width(int size);

// The cache key's fraction: frac (clamped into 0...1) rounded to 4 decimal places, in 1/10000.
int ring_fraction_key(double frac);

// The ring image alone, size x size pixels times `ratio`, in the given resolved colours.
QImage render_ring_image(int size, double frac, std::string_view track, std::string_view arc,
                         double ratio = 1.0);

class RingProgress : public Canvas {
    Q_OBJECT

  public:
    explicit RingProgress(QWidget* master, int size = 190, ColorPair bg = CARD);
    RingProgress(QWidget* master, int size, std::string_view bg);

    // Shows frac clamped into 0...1 and the two centre lines, at once.
    void set(double frac, const std::array<QString, 2>& center_lines);
    void redraw();

    int size() const { return size_; }
    double frac() const { return _frac; }
    const std::array<QString, 2>& center_lines() const { return _center_lines; }
    const QPixmap& photo() const { return _photo; }

    // The ring image for (size, frac), from the cache or rendered in the current mode.
    static QPixmap _ring_photo(int size, double frac, double ratio = 1.0);
    static CacheStats cache_stats();
    static void clear_cache();
    static void set_cache_budget(std::size_t bytes);

    // The font of centre line `line` (0 or 1) showing `text` on a ring of `size`: the line's
    // usual size, made smaller where needed so that the text's box keeps RING_TEXT_MARGIN
    // pixels inside the band's inner edge.
    static QFont line_font(int size, int line, const QString& text);
    static constexpr double RING_TEXT_MARGIN = 4.0;

    // Centres of the two text lines relative to the widget.
    static QPointF first_line_centre(int size) { return {size / 2.0, size / 2.0 - 10}; }
    static QPointF second_line_centre(int size) { return {size / 2.0, size / 2.0 + 16}; }

  private:
    int size_;
    double _frac = 0.0;
    std::array<QString, 2> _center_lines{QStringLiteral("0 %"), QString()};
    QPixmap _photo;
};

}  // namespace velmora
