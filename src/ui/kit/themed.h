// Themed widgets: a widget given palette entries keeps them and restyles itself at once when
// the appearance mode changes, by re-running the function that builds its style sheet.
#pragma once

#include <QFrame>
#include <QString>
#include <functional>

#include "ui/kit/palette.h"

namespace velmora {

class Themed {
  public:
    using StyleFn = std::function<QString()>;

    // Applies fn()'s style sheet to `widget` now and after every change of the appearance mode,
    // for as long as the widget lives. A second call replaces the first function.
    static void apply(QWidget* widget, StyleFn fn);
};

// The member of `pair` for the current mode, as a style-sheet colour.
QString css(const ColorPair& pair);

// A selector that matches `widget` only, not its children; names the widget if it has no name.
QString own_selector(QWidget* widget);

// Style-sheet rules for a slim vertical scroll bar in palette colours (no arrow buttons, a
// rounded DASH handle on a clear groove), `width` wide with `margin` above and below.
QString slim_scroll_bar_css(int width, int margin);

// A rounded frame in a palette colour, with an optional border (width 0: none). Palette entries
// are static, so the frame keeps the pairs themselves and shows the current mode's members.
class RoundedFrame : public QFrame {
    Q_OBJECT

  public:
    explicit RoundedFrame(QWidget* parent, ColorPair fg = CARD, double radius = 0,
                          double border_width = 0, ColorPair border = BORDER);

    ColorPair color() const { return fg_; }
    double radius() const { return radius_; }
    double border_width() const { return border_width_; }
    ColorPair border_color() const { return border_; }

    void set_color(ColorPair fg);
    void set_border(double width, ColorPair color);

  private:
    void restyle();
    QString sheet();

    ColorPair fg_;
    double radius_;
    double border_width_;
    ColorPair border_;
};

}  // namespace velmora
