// CloneProgressScreen: both drives with the ring between them, the three
// live figures, "Abbrechen" and the log. The wizard hands it every report of
// the running job (show_progress, append_log) and says when a cancel was
// asked for (show_cancelling).
#pragma once

#include "inventory/disk_source.h"
#include "jobs/progress_text.h"
#include "ui/screens/progress_frame.h"

namespace velmora {

class WizardActions;

struct CloneProgressModel {
    DiskSource src;
    DiskSource dst;
};

class CloneProgressScreen : public ProgressScreen {
    Q_OBJECT

  public:
    CloneProgressScreen(const CloneProgressModel& model, WizardActions& actions,
                        QWidget* parent = nullptr);

    void show_progress(const CloneProgressView& view);

    ShadowContainer* stat_done() const { return stat(0); }
    ShadowContainer* stat_speed() const { return stat(1); }
    ShadowContainer* stat_eta() const { return stat(2); }
};

}  // namespace velmora
