// WipeDoneScreen: how a wipe ended. A finished wipe shows the green check,
// the disk's short name and the method, the passes and duration cards and
// the two ways on (on flash storage it says what was overwritten and points
// to the report's note instead of promising that nothing is left); a disk
// left offline shows the warning; a failed, unverified or cancelled wipe
// shows why, what the disk holds now and what to do next, with "Zurück zur
// Auswahl". Its figures are those of the model it is built from.
#pragma once

#include <QWidget>
#include <string>

#include "jobs/end_state.h"
#include "ui/screens/report_buttons.h"

class QPushButton;

namespace velmora {

class WizardActions;

struct WipeDoneModel {
    std::string disk_name;  // short name of the wiped disk
    std::string method_label;
    int passes = 0;
    double elapsed_s = 0;     // from the start of the job to this screen
    bool verified = false;    // the last pass was read back past the cache and matched
    std::string report_path;  // the saved report; empty: none (yet)
    // Flash storage (an SSD): overwriting may not reach every memory cell.
    bool flash = false;
    // How the job ended; for failed, verify_failed and cancelled the screen
    // shows `ended` and the passes begun.
    EndState state = EndState::success;
    EndTexts ended{};
    int passes_begun = 0;
    std::string offline_reason{};  // why Windows left the disk offline, when it did: a warning
    std::string report_note{};     // why there is no report, when saving failed
};

class WipeDoneScreen : public QWidget {
    Q_OBJECT

  public:
    WipeDoneScreen(const WipeDoneModel& model, WizardActions& actions, QWidget* parent = nullptr);

    // "Fertig" after a finished wipe, "Zurück zur Auswahl" otherwise.
    QPushButton* done_button() const { return done_; }
    const ReportButtons& report_buttons() const { return report_; }
    QWidget* first_focus() const;

  private:
    QPushButton* done_ = nullptr;
    ReportButtons report_;
};

}  // namespace velmora
