// The frame both progress screens are built in, while their job runs: the
// title row with its pill, the drive row around the ring, three live
// figures, "Abbrechen" (with a note beside it, if any) and the log box. The
// clone and wipe progress screens say what goes in and lay out their drives;
// this file lays out the rest and answers what the wizard asks of either.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "ui/screens/screen_frame.h"
#include "ui/screens/shared_cards.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class RingProgress;
class ShadowContainer;

struct ProgressSpec {
    const char* screen_name = "";
    QString title;
    QString cancelling_title;  // the title once a cancel was asked for
    HeadPill pill = HeadPill::none;
    // The job's amount, the speed, the time left, with their values before the first report.
    std::array<StatCell, 3> stats;
    QString cancel_note;  // left of "Abbrechen" when not empty
    const char* log_name = "log_box";
    std::function<void()> on_cancel;
};

// What a report changes on either screen: the ring and the three figures.
// While a copy is read back, the speed card says it is a reading speed.
struct ProgressFigures {
    double fraction = 0;
    std::string ring_line1, ring_line2;
    std::array<std::string, 3> stats;
    bool reading = false;
};

class ProgressScreen : public QWidget {
    Q_OBJECT

  public:
    void append_log(const QString& lines);
    // The title says the job is being cancelled; "Abbrechen" is disabled.
    void show_cancelling();

    RingProgress* ring() const { return ring_; }
    QPlainTextEdit* log() const { return log_; }
    QLabel* title() const { return title_; }
    QPushButton* cancel_button() const { return cancel_; }
    QWidget* first_focus() const;

  protected:
    // Places the drives and the ring (made by the frame) in the screen's column.
    using DriveRow = std::function<void(QFrame* frame, QVBoxLayout* column, RingProgress* ring)>;
    ProgressScreen(const ProgressSpec& spec, const DriveRow& drive_row, QWidget* parent);

    ShadowContainer* stat(std::size_t i) const { return stats_[i]; }
    void show_figures(const ProgressFigures& figures);

  private:
    QString cancelling_title_;
    QLabel* title_ = nullptr;
    RingProgress* ring_ = nullptr;
    std::array<ShadowContainer*, 3> stats_{};
    QPushButton* cancel_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace velmora
