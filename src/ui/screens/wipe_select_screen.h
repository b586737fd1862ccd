// WipeSelectScreen: the disk to wipe on one drive tile, the method cards,
// the SSD warning where it applies, and "Weiter →". A pick reaches the wizard
// through WizardActions; the wizard hands the screen its new model (update).
#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <string>

#include "inventory/disk_source.h"
#include "ui/screens/drive_tile.h"

class QPushButton;

namespace velmora {

class ShadowContainer;
class WizardActions;

struct WipeSelectModel {
    OptionMap disks;  // what the tile offers: whole disks, the boot disk left out
    std::optional<DiskSource> target;
    std::string method = "dod";  // key of the chosen method
    bool ssd = false;            // the chosen disk is an SSD: show the warning
    bool can_continue = false;   // "Weiter →" enabled
    // Why the choice was dropped or no disk is offered; empty: no notice.
    std::string notice;
};

// The text of the SSD warning.
extern const char* const SSD_WARNING_TEXT;

class WipeSelectScreen : public QWidget {
    Q_OBJECT

  public:
    WipeSelectScreen(const WipeSelectModel& model, WizardActions& actions,
                     QWidget* parent = nullptr);

    // Refills the tile, the chosen card, the warning and the button.
    void update(const WipeSelectModel& model);

    DriveTile* tile() const { return tile_; }
    QPushButton* btn_continue() const { return btn_continue_; }
    QWidget* ssd_holder() const { return ssd_holder_; }
    const std::map<std::string, ShadowContainer*>& method_cards() const { return cards_; }
    QWidget* first_focus() const;

  private:
    // The foot row's box: the notice when there is one, else the SSD warning
    // when it applies, else nothing.
    void show_foot_warning(bool ssd, const std::string& notice);

    WizardActions& actions_;
    DriveTile* tile_ = nullptr;
    std::map<std::string, ShadowContainer*> cards_;
    QWidget* ssd_holder_ = nullptr;
    QString foot_shown_;  // text of the box in the holder; empty: none
    QPushButton* btn_continue_ = nullptr;
};

}  // namespace velmora
