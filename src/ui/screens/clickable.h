// Custom clickable elements (cards, tiles, rows): a press of the primary
// mouse button on any of the given widgets runs one action, and the element
// is announced to screen readers as a button with a name and a "press"
// action. Keys do not trigger it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace velmora {

// `element` is what screen readers see; `press_areas` are the widgets whose
// press runs `on_click` (usually the element's card and all it holds, but
// not a shadow margin). Each area gets the pointing-hand cursor.
void make_clickable(QWidget* element, const std::vector<QWidget*>& press_areas,
                    std::function<void()> on_click, const QString& name,
                    const QString& description = {});

// `root` and every widget inside it, for press_areas.
std::vector<QWidget*> with_descendants(QWidget* root);

// Runs the element's action as a click would (what the accessible "press"
// action does); false when `element` is not clickable.
bool press_clickable(QWidget* element);

}  // namespace velmora
