// The pieces several screens share: the two header pills, the summary card
// of one drive, the stat card of one figure and the row of three, the row of
// two drive cards, the green check of the result screens, the warning box
// and the log box. Each is created in `parent` and not placed; the caller
// puts it into its layout.
#pragma once

#include <QString>
#include <array>
#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "ui/kit/palette.h"
#include "ui/kit/shadow.h"

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace velmora {

class RoundedFrame;
class ShadowContainer;

// The indigo "Systemplatte geschützt" pill of the clone flow.
QWidget* _lock_pill(QWidget* parent);
// The coral "Unwiderruflich" pill of the wipe flow.
QWidget* _danger_pill(QWidget* parent);

// One drive: icon square with the disk glyph, the short name, and
// "{size} · {subtitle}". Calm: a stretchable shadow container on `shadow`;
// danger: a plain coral frame with a 2-pixel border and no shadow.
QWidget* _summary_card(QWidget* parent, const DiskSource& source, ColorPair accent,
                       ColorPair icon_bg, const QString& subtitle, bool danger, double radius = 20,
                       const ShadowSpec& shadow = SHADOW_SM);

// A label above a value, centred, on a small shadow card. The value label is
// the card's val_lbl (see below), which progress reports update.
ShadowContainer* _stat_card(QWidget* parent, const QString& label, const QString& value);

// The value label of a stat card; null for anything else.
QLabel* val_lbl(QWidget* stat_card);

// The green check mark in its 88 x 88 tinted circle that opens both result
// cards; the circle is named "check_circle", its canvas "check_canvas".
QWidget* _done_check(QWidget* parent);
// Sets a stat card's value; does nothing for a null card.
void set_stat_value(QWidget* stat_card, const QString& value);
// Sets a stat card's label (what its figure counts); does nothing for a null card.
void set_stat_label(QWidget* stat_card, const QString& label);

// The height `card` needs for its content: a stretchable shadow container
// counts its card and the shadow margin around it; anything else its own
// size hint.
int natural_height(QWidget* card);

// A grid of three columns holding `left`, `middle` (centred, `middle_h`
// pixels of space on either side) and `right`. Both cards fill the row,
// show equally high and wide faces (as high as the highest of the three),
// whatever names they show (their labels cut long texts with "…").
QGridLayout* pair_row(QWidget* left, QWidget* middle, int middle_h, QWidget* right);

// A stat card to be: its label, its first value and its object name, if any.
struct StatCell {
    QString label;
    QString value;
    const char* name = nullptr;
};
// A transparent row of stat cards in equal columns, 20 pixels between
// neighbours and none at the ends, each card as high as its content.
struct StatRow {
    QFrame* row = nullptr;
    std::vector<ShadowContainer*> cards;  // left to right
};
StatRow stat_row(QWidget* parent, const std::vector<StatCell>& cells, const char* name = nullptr);

// How a warning box is laid out: the icon canvas at the left, the wrapped
// text beside it, on CORAL_DANGER_BG. The defaults are the confirmation
// screens' box.
struct WarningBoxLook {
    double radius = 20;
    int icon_px = 22;
    int icon_left = 20, icon_right = 10, icon_v = 18;
    int text_px = 13;
    ColorPair text_color = WARNING_TEXT;
    int text_right = 20, text_v = 16;
    int wrap = 860;
};
RoundedFrame* warning_box(QWidget* parent, const QString& text, const WarningBoxLook& look = {});
// The warning box's text label (object name "warning_text").
QLabel* warning_text_of(QWidget* box);

// Makes a stretchable shadow container ask for the size its card's content
// needs (plus the shadow margin) instead of the 200 x 200 of an empty frame.
void fit_to_content(ShadowContainer* container);

// The progress screens' log box: read-only, the log font at 10 in SUBTEXT on
// CARD, 80 high, corner radius 14, with the slim themed scroll bar.
QPlainTextEdit* make_log_box(QWidget* parent, const char* name = "log_box");
// Inserts `text` (whole lines, each ending in a line break) at the end and
// scrolls there.
void append_log(QPlainTextEdit* box, const QString& text);

}  // namespace velmora
