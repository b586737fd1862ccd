// Wipe progress screen: the disk as a danger card beside the ring, the pass,
// speed and time-left cards, "Abbrechen" with its note, and the log box. It
// is built before the job starts, so every report finds its widgets.
#include "ui/screens/wipe_progress_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

// Fits the wipe into the shared ProgressScreen. wipe_spec supplies the fixed texts and the cancel
// callback, disk_row fills the row with disk and ring, and show_progress forwards each report as
// figures. The three stats are matched by position, not by name: pass, speed, time left. That
// order must be the same in the spec, in show_progress and in the header's stat(0) to stat(2).
ProgressSpec wipe_spec(const WipeProgressModel& model, WizardActions& actions) {
    WizardActions* a = &actions;
    ProgressSpec spec;
    spec.screen_name = "wipe_running_screen";
    spec.title = QStringLiteral("Platte wird sicher gelöscht");
    spec.cancelling_title = QStringLiteral("Löschen wird abgebrochen …");
    spec.pill = HeadPill::danger;
    spec.stats = {{{QStringLiteral("DURCHGANG"), QStringLiteral("0 / %1").arg(model.passes)},
                   {QStringLiteral("GESCHWINDIGKEIT"), QStringLiteral("0 MB/s")},
                   {QStringLiteral("NOCH ETWA"), QStringLiteral("—")}}};
    spec.cancel_note =
        QStringLiteral("Bereits überschriebene Bereiche bleiben auch nach Abbrechen gelöscht.");
    spec.log_name = "wipe_log";
    spec.on_cancel = [a] { a->cancel_wipe(); };
    return spec;
}

// The card takes the spare width, the ring its natural 140.
void disk_row(const WipeProgressModel& model, QFrame* frame, QVBoxLayout* column,
              RingProgress* ring) {
    QFrame* row = transparent_frame(frame);
    auto* disks = new QHBoxLayout(row);
    disks->setContentsMargins(0, 0, 0, 0);
    disks->setSpacing(20);
    const QString label = QString::fromStdString(model.method_label);
    // The card shows the target and method as they are in the model now; later reports do not
    // touch it.
    QWidget* card = _summary_card(row, model.target, CORAL, CORAL_ICON_BG,
                                  QStringLiteral("wird überschrieben (%1)").arg(label), true, 26);
    card->setObjectName(QStringLiteral("disk_card"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    disks->addWidget(card, 1);
    QFrame* ring_col = transparent_frame(row, "ring_column");
    auto* ring_layout = new QVBoxLayout(ring_col);
    ring_layout->setContentsMargins(0, 0, 0, 0);
    // The row can be taller than the ring, so the ring sits centred in a column of its own. Adding
    // it to this layout also makes ring_col its parent.
    ring_layout->addWidget(ring, 0, Qt::AlignCenter);
    disks->addWidget(ring_col, 0);
    column->addWidget(row);
}

}  // namespace

// The lambda holds `model` by reference, so the base has to call it during construction and not
// keep it for later.
WipeProgressScreen::WipeProgressScreen(const WipeProgressModel& model, WizardActions& actions,
                                       QWidget* parent)
    : ProgressScreen(
          wipe_spec(model, actions),
          [&model](QFrame* frame, QVBoxLayout* column, RingProgress* ring) {
              disk_row(model, frame, column, ring);
          },
          parent) {}

// The braces fill the figures by position, so swapping two stats of the same type would compile
// and show them on the wrong cards.
void WipeProgressScreen::show_progress(const WipeProgressView& view) {
    show_figures({view.ring_fraction,
                  view.ring_line1,
                  view.ring_line2,
                  {view.stat_pass, view.stat_speed, view.stat_eta},
                  view.reading});
}

}  // namespace velmora
