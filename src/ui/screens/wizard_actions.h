// WizardActions: what the user can do on the screens, as the screens tell
// it. The window implements it; a screen holds a reference and calls it, and
// never sees the wizard state itself, only the plain model it was built from.
#pragma once

#include <string>

#include "inventory/disk_source.h"
#include "ui/screens/wizard_kinds.h"

namespace velmora {

class WizardActions {
  public:
    virtual ~WizardActions() = default;

    // Start screen and the way back to it.
    virtual void choose_app_mode(AppMode mode) = 0;
    virtual void back_to_start() = 0;

    // Clone flow.
    virtual void set_mode(CloneMode mode) = 0;
    virtual void pick_source(const DiskSource& drive) = 0;
    virtual void pick_target(const DiskSource& drive) = 0;
    virtual void to_confirm() = 0;
    virtual void back_to_select() = 0;
    // Whole-disk clone: the copy gets new disk IDs (true) or keeps them.
    virtual void set_new_disk_ids(bool new_ids) = 0;
    virtual void confirm_and_start() = 0;
    virtual void cancel_clone() = 0;
    virtual void restart() = 0;

    // Wipe flow.
    virtual void pick_wipe_target(const DiskSource& drive) = 0;
    virtual void pick_wipe_method(const std::string& key) = 0;
    virtual void to_wipe_confirm() = 0;
    virtual void back_to_wipe_select() = 0;
    virtual void confirm_and_start_wipe() = 0;
    virtual void cancel_wipe() = 0;
    virtual void restart_wipe() = 0;

    // Both result screens: the report of the job just finished.
    virtual void open_report() = 0;
    virtual void save_report_as() = 0;
};

}  // namespace velmora
