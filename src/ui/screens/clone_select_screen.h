// CloneSelectScreen: the mode toggle (whole disk or partition), the source
// and target tiles with the arrow between them, and "Weiter →". A pick
// reaches the wizard through WizardActions; the wizard then hands the screen
// its new model (update), which refills the tiles in place.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "inventory/disk_source.h"
#include "ui/screens/drive_tile.h"
#include "ui/screens/wizard_kinds.h"

class QLabel;
class QPushButton;

namespace velmora {

class WizardActions;

struct CloneSelectModel {
    CloneMode mode = CloneMode::disk;
    OptionMap sources;  // what the source tile offers
    OptionMap targets;  // what the target tile offers (the system's drive left out)
    std::optional<DiskSource> src;
    std::optional<DiskSource> dst;
    bool can_continue = false;  // "Weiter →" enabled
    // Why a choice was dropped or no target is offered; empty: the foot row's
    // usual note that the system disk is never a target.
    std::string notice;
    std::string os_name = "Windows";  // whose system disk the usual note names
};

class CloneSelectScreen : public QWidget {
    Q_OBJECT

  public:
    CloneSelectScreen(const CloneSelectModel& model, WizardActions& actions,
                      QWidget* parent = nullptr);

    // Refills both tiles and the button from `model` (the mode stays).
    void update(const CloneSelectModel& model);

    DriveTile* src_tile() const { return src_tile_; }
    DriveTile* dst_tile() const { return dst_tile_; }
    QPushButton* btn_continue() const { return btn_continue_; }
    QPushButton* btn_mode_disk() const { return btn_mode_disk_; }
    QPushButton* btn_mode_part() const { return btn_mode_part_; }
    QLabel* foot_note() const { return foot_note_; }
    QWidget* first_focus() const;

  private:
    void style_mode_toggle(CloneMode mode);

    WizardActions& actions_;
    DriveTile* src_tile_ = nullptr;
    DriveTile* dst_tile_ = nullptr;
    QPushButton* btn_continue_ = nullptr;
    QLabel* foot_note_ = nullptr;
    QPushButton* btn_mode_disk_ = nullptr;
    QPushButton* btn_mode_part_ = nullptr;
};

}  // namespace velmora
