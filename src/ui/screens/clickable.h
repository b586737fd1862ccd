// Custom clickable elements (cards, tiles, rows): a press of the primary
// mouse button on any of the given widgets runs one action, and the element
// is announced to screen readers as a button with a name and a "press"
// action. It takes the keyboard focus by Tab (Space, Enter and Return run
// the action) and shows a ring along its rounded outline while focused.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace velmora {

// `element` is what screen readers see; `press_areas` are the widgets whose
// press runs `on_click` (usually the element's card and all it holds, but
// not a shadow margin). Each area gets the pointing-hand cursor. The focus
// ring is drawn over `ring_on` (the element itself when null) with corners of
// `ring_radius`, so it follows the card, not the shadow margin.
void make_clickable(QWidget* element, const std::vector<QWidget*>& press_areas,
                    std::function<void()> on_click, const QString& name,
                    const QString& description = {}, double ring_radius = 0,
                    QWidget* ring_on = nullptr);

// The ring widget that marks `element`'s focus (object name "focus_ring"),
// or null when it is not clickable.
QWidget* focus_ring_of(QWidget* element);

// `root` and every widget inside it, for press_areas.
std::vector<QWidget*> with_descendants(QWidget* root);

// Runs the element's action as a click would (what the accessible "press"
// action does); false when `element` is not clickable.
bool press_clickable(QWidget* element);

}  // namespace velmora
