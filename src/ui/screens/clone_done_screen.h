// CloneDoneScreen: the green check, the route and size of the copy, its
// size, average speed and duration, and the two ways back to the clone
// selection. Its figures are those of the model it is built from. A copy that
// met unreadable source sectors shows a warning instead of the check.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/screens/report_buttons.h"

class QPushButton;
class QHBoxLayout;

namespace velmora {

class WizardActions;

struct CloneDoneModel {
    std::string src_name;  // short names of the two drives
    std::string dst_name;
    std::uint64_t total = 0;  // bytes copied
    double elapsed_s = 0;     // from the start of the job to this screen
    // Source sectors that could not be read (zeros in the target); any makes
    // the screen a warning.
    std::uint64_t unreadable_sectors = 0;
    std::uint64_t unreadable_bytes = 0;
    bool new_ids = false;        // the copy got new disk IDs, so it is no byte-identical copy
    std::string next_step;       // whole-disk clone: what to do with the copy now
    std::string offline_reason;  // why Windows left the copy offline, when it did
    bool verified = false;       // the copy was read back past the cache and matched
    std::string report_path;     // the saved report; empty: none (yet)
};

// "Klon fertig — {n} Sektoren ({size}) waren nicht lesbar" (one: "1 Sektor
// … war"); the size as unreadable_size_text ("512 Bytes", "5 KB").
std::string unreadable_title(std::uint64_t sectors, std::uint64_t bytes);

class CloneDoneScreen : public QWidget {
    Q_OBJECT

  public:
    CloneDoneScreen(const CloneDoneModel& model, WizardActions& actions, QWidget* parent = nullptr);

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
