// WipeDoneScreen: a large card with the green check, the disk's short name
// and the method, the passes and duration cards, and the two ways on. Its
// figures are those of the model it is built from.
#pragma once

#include <QWidget>
#include <string>

#include "ui/screens/report_buttons.h"

class QHBoxLayout;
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
};

class WipeDoneScreen : public QWidget {
    Q_OBJECT

  public:
    WipeDoneScreen(const WipeDoneModel& model, WizardActions& actions, QWidget* parent = nullptr);

    QPushButton* done_button() const { return done_; }
    const ReportButtons& report_buttons() const { return report_; }
    QWidget* first_focus() const;

  private:
    QPushButton* done_ = nullptr;
    ReportButtons report_;
    // The button row; further buttons (a report, say) join at its left.
    QHBoxLayout* buttons_ = nullptr;
};

}  // namespace velmora
