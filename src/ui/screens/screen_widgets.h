// Small builders the screens share: fonts in pixel sizes, themed labels and
// buttons, transparent frames, restyling and cutting of labels. Colours are palette entries, so
// every widget built here follows a change of the appearance mode at once.
#pragma once

#include <QFont>
#include <QString>
#include <functional>
#include <string_view>

#include "ui/kit/palette.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace velmora {

// `family` at `px` pixels, regular or bold.
QFont ui_font(int px, bool bold = false, std::string_view family = FONT);

// A label on a transparent background in a palette colour; its text is
// always plain text, never rich text.
QLabel* make_label(QWidget* parent, const QString& text, int px, bool bold, ColorPair color,
                   std::string_view family = FONT);

// How a button looks: face, face under the mouse, text, optional border.
struct ButtonLook {
    ColorPair face = CARD;
    ColorPair hover = BG;
    ColorPair text = TEXT;
    int radius = 0;
    double border_width = 0;
    ColorPair border = BORDER;
};

// Gives a button a new look; `padding` is its horizontal text padding in
// pixels (small round buttons need 0 to keep their glyph centred).
void set_button_look(QPushButton* button, const ButtonLook& look, int padding = 12);

// A flat push button of fixed size (0: the layout decides) with the pointing
// hand, `font`, the look, and `on_click` bound to its click.
QPushButton* make_button(QWidget* parent, const QString& text, const QFont& font,
                         const ButtonLook& look, int w, int h, std::function<void()> on_click);

// A frame without background or border, for grouping in layouts. Its style
// sheet names it, so give a `name` here rather than renaming it later.
QFrame* transparent_frame(QWidget* parent, const char* name = nullptr);

// "transparent" in a place that takes a palette entry.
inline constexpr ColorPair CLEAR_FACE = ColorPair::same("transparent");

// Gives a themed label a new text colour (on a transparent background).
void set_label_color(QLabel* label, ColorPair color);

// The colours of an entry's text and placeholder, as the palette gives them
// in the current mode (a change of mode builds the screen anew). Its style
// sheet must leave `color` alone: that would replace both.
void set_entry_colors(QLineEdit* entry, ColorPair text, ColorPair placeholder);

// Shows the label's text cut with "…" to the width the layout gives it (the
// label no longer asks for the width of its whole text); the full text stays
// its tool tip and its accessible name.
void elide_label(QLabel* label);

}  // namespace velmora
