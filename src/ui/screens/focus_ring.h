// The keyboard focus ring: a 2-pixel line drawn outside a control, 2 pixels
// off its edge and following its rounded outline, so that it never covers
// the control's own border (which shows selection) and stays visible on
// filled buttons. Its colour contrasts with the page and with every control
// face of the palette. A focus that comes from a mouse press shows no ring.
#pragma once

class QWidget;

namespace velmora {

// Distance of the ring from the outline, and its width.
inline constexpr int FOCUS_RING_GAP = 2;
inline constexpr int FOCUS_RING_WIDTH = 2;

// Shows the ring while `control` has the keyboard focus, around `around`
// (the control itself when null) with the outline's corner radius `radius`.
// Calling it again for the same control changes radius and outline.
void add_focus_ring(QWidget* control, double radius, QWidget* around = nullptr);

// The ring widget of `control` while it is shown or was last shown, or null.
QWidget* focus_ring_of(QWidget* control);

}  // namespace velmora
