// CloneProgressScreen: both drives with the ring between them, the three
// live figures, "Abbrechen" and the log. The wizard hands it every report of
// the running job (show_progress, append_log) and says when a cancel was
// asked for (show_cancelling).
#pragma once

#include <QString>
#include <QWidget>

#include "inventory/disk_source.h"
#include "jobs/progress_text.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class RingProgress;
class ShadowContainer;
class WizardActions;

struct CloneProgressModel {
    DiskSource src;
    DiskSource dst;
};

class CloneProgressScreen : public QWidget {
    Q_OBJECT

  public:
    CloneProgressScreen(const CloneProgressModel& model, WizardActions& actions,
                        QWidget* parent = nullptr);

    void show_progress(const CloneProgressView& view);
    void append_log(const QString& lines);
    // The title says the job is being cancelled; "Abbrechen" is disabled.
    void show_cancelling();

    RingProgress* ring() const { return ring_; }
    ShadowContainer* stat_done() const { return stat_done_; }
    ShadowContainer* stat_speed() const { return stat_speed_; }
    ShadowContainer* stat_eta() const { return stat_eta_; }
    QPlainTextEdit* log() const { return log_; }
    QLabel* title() const { return title_; }
    QPushButton* cancel_button() const { return cancel_; }
    QWidget* first_focus() const;

  private:
    QLabel* title_ = nullptr;
    RingProgress* ring_ = nullptr;
    ShadowContainer* stat_done_ = nullptr;
    ShadowContainer* stat_speed_ = nullptr;
    ShadowContainer* stat_eta_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace velmora
