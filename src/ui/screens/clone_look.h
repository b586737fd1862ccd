// Restyling helpers of the clone and picker screens: a label or a button that
// changes its colours after it was built (the fill of a tile, the mode
// toggle) keeps following the appearance mode with its new colours.
#pragma once

#include "ui/kit/palette.h"
#include "ui/screens/widgets.h"

class QLabel;
class QPushButton;

namespace velmora {

// "transparent" in a place that takes a palette entry.
inline constexpr ColorPair CLEAR_FACE = ColorPair::same("transparent");

// Gives a themed label a new text colour (on a transparent background).
void set_label_color(QLabel* label, ColorPair color);

// Shows the label's text cut with "…" to the width the layout gives it (the
// label no longer asks for the width of its whole text); the full text stays
// its tool tip and its accessible name.
void elide_label(QLabel* label);


}  // namespace velmora
