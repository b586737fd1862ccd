// Custom clickable elements (cards, tiles, rows): a press of the primary
// mouse button on any of the given widgets runs one action, and the element
// is announced to screen readers as a button with a name and a "press"
// action. It takes the keyboard focus by Tab (Space, Enter and Return run
// the action) and shows the focus ring outside its rounded outline.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace velmora {

// `element` is what screen readers see; `press_areas` are the widgets whose
// press runs `on_click` (usually the element's card and all it holds, but
// not a shadow margin). Each area gets the pointing-hand cursor. The focus
// ring goes around `ring_on` (the element itself when null) with corners of
// `ring_radius`, so it follows the card, not the shadow margin.
void make_clickable(QWidget* element, const std::vector<QWidget*>& press_areas,
                    std::function<void()> on_click, const QString& name,
                    const QString& description = {}, double ring_radius = 0,
                    QWidget* ring_on = nullptr);

// Makes a clickable element one choice among several: screen readers hear
// a radio button, checked or not. Call it again whenever the choice changes.
void set_clickable_checked(QWidget* element, bool checked);

// Marks `group` as the group of such choices, named by its `heading`.
void make_choice_group(QWidget* group, const QString& heading);

// `root` and every widget inside it, for press_areas.
std::vector<QWidget*> with_descendants(QWidget* root);

// Runs the element's action as a click would (what the accessible "press"
// action does); false when `element` is not clickable.
bool press_clickable(QWidget* element);

}  // namespace velmora
