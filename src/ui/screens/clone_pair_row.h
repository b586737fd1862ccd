// Layout pieces of the clone confirmation, progress and result screens: the
// row of two drive cards with an arrow or the ring between them (the outer
// columns share the width equally, the middle one keeps its natural width),
// and cards that are as high as what they hold.
#pragma once

class QGridLayout;
class QWidget;

namespace velmora {

// The height `card` needs for its content: a stretchable shadow container
// counts its card and the shadow margin around it; anything else its own
// size hint.
int natural_height(QWidget* card);

// Fixes `card` to its natural height (stretchable containers ask for a
// square by default, which would make a row of small cards tall).
void fit_height(QWidget* card);

// A grid of three columns holding `left`, `middle` (centred, `middle_h`
// pixels of space on either side) and `right`. Both cards fill the row,
// which is as high as the highest of the three, and share its width equally
// whatever names they show (their labels cut long texts with "…").
QGridLayout* pair_row(QWidget* left, QWidget* middle, int middle_h, QWidget* right);

}  // namespace velmora
