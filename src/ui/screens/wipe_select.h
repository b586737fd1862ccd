// The wipe selection screen's operations besides render_wipe_select: the
// fill of the wipe tile, what follows a pick, the method cards and the SSD
// warning. The drive picker runs on_wipe_target_picked after a pick.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace velmora {

class App;
class ShadowContainer;

// Fills app.wipe_tile from disk_sources(exclude_boot=true) and wipe_target.
void fill_wipe_tile(App& app);

// After every pick: refill the tile, rebuild the SSD warning, recompute
// "Weiter →".
void on_wipe_target_picked(App& app);

// Puts the SSD warning into app.ssd_warn_wrap exactly when the chosen disk's
// media type is "SSD"; empties the holder otherwise.
void refresh_ssd_warning(App& app);

// One method card in `parent` (not placed): a stretchable card with a
// 2-pixel border, the title and the description line; a press anywhere on
// the card picks `key`. Its title label is named "title_lbl" and the key is
// its property "key".
ShadowContainer* method_card(App& app, QWidget* parent, const QString& title, const QString& desc,
                             const std::string& key);

// The title of a method card: the label, plus " — empfohlen" for "dod".
QString method_card_title(const std::string& key);
// The description line of a method card.
QString method_card_description(const std::string& key);

// The text of the SSD warning.
extern const char* const SSD_WARNING_TEXT;

}  // namespace velmora
