// Pieces the four wipe screens share: the chosen method's label and pass
// count, the screen frame with its margins, the head row with the danger
// pill, the coral buttons and the rounded warning box with its icon.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "ui/kit/palette.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

class App;
class RoundedFrame;
class ShadowContainer;

// The label of `key` in WIPE_METHOD_LABELS, without " — empfohlen"; the key
// itself for a key that is not there (never shown in practice).
QString wipe_method_label(const std::string& key);
// The length of the method's pass list; 0 for an unknown key.
int wipe_pass_count(const std::string& key);

// A transparent screen frame placed into app.stage, 40 from the stage's
// left and right edges and 32 from its top and bottom; `column` lays out
// the screen top to bottom without spacing of its own. A `scrollable` frame
// sits in a borderless scroll area that shows a vertical bar only while the
// window is too low for the whole screen, so nothing is ever cut off.
struct WipeScreen {
    QFrame* frame = nullptr;
    QVBoxLayout* column = nullptr;
};
WipeScreen begin_wipe_screen(App& app, const char* name, bool scrollable = false);
// Ends a scrollable screen: spare height below the last row, then the
// bottom margin that shrinks first when the window is low.
void end_wipe_screen(WipeScreen& s);

// A full-width row: the title (26 bold) at the left end and, when
// `danger_pill`, the "Unwiderruflich" pill at the right end.
QWidget* wipe_head_row(QWidget* parent, const QString& title, bool danger_pill = true);

// A button in the coral of the wipe flow: filled (white text, hover
// CORAL_DARK) or outlined (card face, `text` colour, 1.5-pixel CORAL_BORDER).
QPushButton* coral_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                          int radius, std::function<void()> on_click);
QPushButton* outlined_button(QWidget* parent, const QString& text, ColorPair text_color,
                             ColorPair hover, int font_px, int w, int h,
                             std::function<void()> on_click);

// How a warning box is laid out: the icon canvas at the left, the wrapped
// text beside it, on CORAL_DANGER_BG.
struct WarningBoxLook {
    double radius = 20;
    int icon_px = 22;
    int icon_left = 20, icon_right = 10, icon_v = 18;
    int text_px = 13;
    ColorPair text_color = ColorPair::same(WARNING_BOX_TEXT);
    int text_right = 20, text_v = 16;
    int wrap = 860;
};
RoundedFrame* warning_box(QWidget* parent, const QString& text, const WarningBoxLook& look);


// Makes a stretchable shadow container ask for the size its card's content
// needs (plus the shadow margin) instead of the 200 x 200 of an empty frame.
void fit_to_content(ShadowContainer* container);

// The warning box's text label (object name "warning_text").
QLabel* warning_text_of(QWidget* box);

}  // namespace velmora
