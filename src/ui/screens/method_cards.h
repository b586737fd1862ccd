// The method cards of the wipe selection screen: one card per wipe method
// (title and pass line from the method table), the chosen one with a coral
// border and title.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace velmora {

class ShadowContainer;

// One card in `parent` (not placed): a stretchable card with a 2-pixel
// border, the title and the description line; a press (or Space/Enter while
// it has the focus) runs `on_pick`. Its title label is named "title_lbl",
// the key is its property "key", and its object name "method_card_{key}".
ShadowContainer* method_card(QWidget* parent, const std::string& key,
                             std::function<void()> on_pick);

// Draws `card` as chosen or not (border and title colour), and tells screen
// readers which radio card is checked.
void show_method_chosen(ShadowContainer* card, bool chosen);

// The title of a method card: the label plus the card suffix.
QString method_card_title(const std::string& key);
// The description line of a method card.
QString method_card_description(const std::string& key);

}  // namespace velmora
