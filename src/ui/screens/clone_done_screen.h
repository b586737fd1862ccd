// CloneDoneScreen: how a clone ended. A clean copy shows the green check,
// the route and size of the copy, its size, average speed and duration, and
// the two ways back to the clone selection; a copy that met unreadable
// source sectors or stayed offline shows the warning instead of the check; a
// failed, unverified or cancelled clone shows why, what the target holds now
// and what to do next, with "Zurück zur Auswahl". Its figures are those of
// the model it is built from.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "jobs/end_state.h"
#include "ui/screens/report_buttons.h"

class QPushButton;

namespace velmora {

class WizardActions;

struct CloneDoneModel {
    std::string src_name;  // short names of the two drives
    std::string dst_name;
    std::uint64_t total = 0;  // the planned copy length
    double elapsed_s = 0;     // from the start of the job to this screen
    // Source sectors that could not be read (zeros in the target); any makes
    // the screen a warning.
    std::uint64_t unreadable_sectors = 0;
    std::uint64_t unreadable_bytes = 0;
    bool new_ids = false;        // the copy got new disk IDs, so it is no byte-identical copy
    std::string next_step;       // whole-disk clone: what to do with the copy now
    std::string offline_reason;  // why Windows left the copy offline, when it did: a warning
    bool verified = false;       // the copy was read back past the cache and matched
    std::string report_path;     // the saved report; empty: none (yet)
    // How the job ended; for failed, verify_failed and cancelled the screen
    // shows `ended` and the bytes `copied`.
    EndState state = EndState::success;
    EndTexts ended{};
    std::uint64_t copied = 0;
    std::string unreadable_list_path{};  // the saved list of unreadable areas, if any
    std::string report_note{};           // why there is no report, when saving failed
    bool used_only{};                    // only the used areas were copied: no 1:1 copy
    std::uint64_t bytes_skipped{};       // the free space left out then
    // "Die Kopie startet nicht von selbst: …" when its Windows start still
    // names the old IDs: a warning.
    std::string boot_warning{};
};

// "Klon fertig — {n} Sektoren ({size}) waren nicht lesbar" (one: "1 Sektor
// … war"); the size as unreadable_size_text ("512 Bytes", "5 KB").
std::string unreadable_title(std::uint64_t sectors, std::uint64_t bytes);

class CloneDoneScreen : public QWidget {
    Q_OBJECT

  public:
    CloneDoneScreen(const CloneDoneModel& model, WizardActions& actions, QWidget* parent = nullptr);

    // "Fertig" after a finished copy, "Zurück zur Auswahl" otherwise.
    QPushButton* done_button() const { return done_; }
    const ReportButtons& report_buttons() const { return report_; }
    QWidget* first_focus() const;

  private:
    QPushButton* done_ = nullptr;
    ReportButtons report_;
};

}  // namespace velmora
