// The frame every screen is laid out in, and the pieces of its head and
// foot: the title row with its pill, the back link, and the buttons of both
// flows (indigo, coral, outlined, quiet).
#pragma once

#include <QString>
#include <functional>

#include "ui/kit/palette.h"

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

// A transparent frame filling `screen`, 40 from its left and right edges and
// 32 from its top and bottom; `column` lays out the screen top to bottom
// without spacing of its own.
struct ScreenFrame {
    QFrame* frame = nullptr;
    QVBoxLayout* column = nullptr;
};
ScreenFrame begin_screen(QWidget* screen, const char* name);

// Adds `row` to `column` reaching `pad` pixels further out on the left and
// the right: a row of cards on soft shadows, whose faces sit `pad` inside
// their containers, so that the faces line up with the headings and the
// buttons of the screen. `stretch` as for QBoxLayout::addWidget.
void add_bleeding_row(QVBoxLayout* column, QWidget* row, int pad, int stretch = 0);

// Which pill a title row carries at its right end.
enum class HeadPill { none, lock, danger };

// A full-width row: the title (26 bold) at the left end, the pill at the right.
QWidget* head_row(QWidget* parent, const QString& title, HeadPill pill);

// "← Anderen Modus wählen": a link in a frame of its size, so screen readers
// and the keyboard see it as a button.
QWidget* back_link(QWidget* parent, std::function<void()> on_click);

// Escape anywhere on `screen` runs `on_escape`: on a wizard screen, what its
// "←" link or button does.
void escape_goes_back(QWidget* screen, std::function<void()> on_escape);

// The filled main buttons: white text on indigo or coral.
QPushButton* indigo_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                           int radius, std::function<void()> on_click);
QPushButton* coral_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                          int radius, std::function<void()> on_click);
// An outlined button: card face, `text_color`, a 1.5-pixel `border`.
QPushButton* outlined_button(QWidget* parent, const QString& text, ColorPair text_color,
                             ColorPair hover, int font_px, int w, int h,
                             std::function<void()> on_click, ColorPair border = CORAL_BORDER);
// "← Zurück": SUBTEXT on a clear face.
QPushButton* quiet_button(QWidget* parent, const QString& text, std::function<void()> on_click);

}  // namespace velmora
