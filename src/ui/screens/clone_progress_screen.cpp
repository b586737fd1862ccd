// The clone progress screen: both drives with the ring between them, the
// three live figures, "Abbrechen" and the log. The clone job's reports reach
// the screen through the wizard, on the UI thread.
#include "ui/screens/clone_progress_screen.h"

#include <QFrame>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {

namespace {

ProgressSpec clone_spec(WizardActions& actions) {
    WizardActions* a = &actions;
    ProgressSpec spec;
    spec.screen_name = "clone_running_screen";
    spec.title = QStringLiteral("Dein Klon läuft 🚀");
    spec.cancelling_title = QStringLiteral("Klon wird abgebrochen …");
    spec.pill = HeadPill::lock;
    spec.stats = {{{QStringLiteral("ÜBERTRAGEN"), QStringLiteral("0.0 GB")},
                   {QStringLiteral("GESCHWINDIGKEIT"), QStringLiteral("0 MB/s")},
                   {QStringLiteral("NOCH ETWA"), QStringLiteral("—")}}};
    spec.on_cancel = [a] { a->cancel_clone(); };
    return spec;
}

}  // namespace

CloneProgressScreen::CloneProgressScreen(const CloneProgressModel& model, WizardActions& actions,
                                         QWidget* parent)
    : ProgressScreen(
          clone_spec(actions),
          [&model](QFrame* frame, QVBoxLayout* column, RingProgress* ring) {
              QWidget* src_card = _summary_card(frame, model.src, INDIGO, INDIGO_TINT,
                                                QStringLiteral("nur lesend"), false, 26, SHADOW_LG);
              QWidget* dst_card = _summary_card(frame, model.dst, CORAL, CORAL_ICON_BG,
                                                QStringLiteral("wird ersetzt"), true, 26);
              column->addLayout(pair_row(src_card, ring, 20, dst_card));
          },
          parent) {}

void CloneProgressScreen::show_progress(const CloneProgressView& view) {
    show_figures({view.ring_fraction,
                  view.ring_line1,
                  view.ring_line2,
                  {view.stat_done, view.stat_speed, view.stat_eta},
                  view.reading});
    // While the copy is read back, the first figure counts what was read.
    set_stat_label(stat_done(),
                   view.reading ? QStringLiteral("GEPRÜFT") : QStringLiteral("ÜBERTRAGEN"));
}

}  // namespace velmora
