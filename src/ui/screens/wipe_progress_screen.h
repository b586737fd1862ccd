// WipeProgressScreen: the disk as a danger card beside the ring, the pass,
// speed and time-left cards, "Abbrechen" with its note, and the log box. The
// wizard hands it every report of the running job.
#pragma once

#include <string>

#include "inventory/disk_source.h"
#include "jobs/progress_text.h"
#include "ui/screens/progress_frame.h"

namespace velmora {

class WizardActions;

struct WipeProgressModel {
    DiskSource target;
    std::string method_label;
    int passes = 0;  // of the chosen method
};

class WipeProgressScreen : public ProgressScreen {
    Q_OBJECT

  public:
    WipeProgressScreen(const WipeProgressModel& model, WizardActions& actions,
                       QWidget* parent = nullptr);

    void show_progress(const WipeProgressView& view);

    ShadowContainer* stat_pass() const { return stat(0); }
    ShadowContainer* stat_speed() const { return stat(1); }
    ShadowContainer* stat_eta() const { return stat(2); }
};

}  // namespace velmora
