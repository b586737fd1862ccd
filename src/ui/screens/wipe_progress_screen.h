// WipeProgressScreen: the disk as a danger card beside the ring, the pass,
// speed and time-left cards, "Abbrechen" with its note, and the log box. The
// wizard hands it every report of the running job.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "inventory/disk_source.h"
#include "jobs/progress_text.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class RingProgress;
class ShadowContainer;
class WizardActions;

struct WipeProgressModel {
    DiskSource target;
    std::string method_label;
    int passes = 0;  // of the chosen method
};

class WipeProgressScreen : public QWidget {
    Q_OBJECT

  public:
    WipeProgressScreen(const WipeProgressModel& model, WizardActions& actions,
                       QWidget* parent = nullptr);

    void show_progress(const WipeProgressView& view);
    void append_log(const QString& lines);
    // The title says the wipe is being cancelled; "Abbrechen" is disabled.
    void show_cancelling();

    RingProgress* ring() const { return ring_; }
    ShadowContainer* stat_pass() const { return stat_pass_; }
    ShadowContainer* stat_speed() const { return stat_speed_; }
    ShadowContainer* stat_eta() const { return stat_eta_; }
    QPlainTextEdit* log() const { return log_; }
    QLabel* title() const { return title_; }
    QPushButton* cancel_button() const { return cancel_; }
    QWidget* first_focus() const;

  private:
    QLabel* title_ = nullptr;
    RingProgress* ring_ = nullptr;
    ShadowContainer* stat_pass_ = nullptr;
    ShadowContainer* stat_speed_ = nullptr;
    ShadowContainer* stat_eta_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace velmora
