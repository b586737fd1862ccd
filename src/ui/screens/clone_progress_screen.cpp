// The clone progress screen: both drives with the ring between them, the
// three live figures, "Abbrechen" and the log. The clone job's reports reach
// the screen through the wizard, on the UI thread.
#include "ui/screens/clone_progress_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

CloneProgressScreen::CloneProgressScreen(const CloneProgressModel& model, WizardActions& actions,
                                         QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    ScreenFrame s = begin_screen(this, "clone_running_screen");
    QFrame* screen = s.frame;
    QVBoxLayout* column = s.column;

    // 2. Header.
    QWidget* head = head_row(screen, QStringLiteral("Dein Klon läuft 🚀"), HeadPill::lock);
    title_ = head->findChild<QLabel*>(QStringLiteral("title"));
    column->addWidget(head);

    // 3. Drive row with the ring.
    column->addSpacing(24);
    QWidget* src_card = _summary_card(screen, model.src, INDIGO, INDIGO_TINT,
                                      QStringLiteral("nur lesend"), false, 26, SHADOW_LG);
    auto* ring = new RingProgress(screen, 140, BG);
    ring->setAccessibleName(QStringLiteral("Fortschritt"));
    QWidget* dst_card = _summary_card(screen, model.dst, CORAL, CORAL_ICON_BG,
                                      QStringLiteral("wird ersetzt"), true, 26);
    column->addLayout(pair_row(src_card, ring, 20, dst_card));
    ring_ = ring;

    // 4. Live figures.
    column->addSpacing(24);
    stat_done_ = _stat_card(screen, QStringLiteral("ÜBERTRAGEN"), QStringLiteral("0.0 GB"));
    stat_speed_ = _stat_card(screen, QStringLiteral("GESCHWINDIGKEIT"), QStringLiteral("0 MB/s"));
    stat_eta_ = _stat_card(screen, QStringLiteral("NOCH ETWA"), QStringLiteral("—"));
    column->addLayout(stat_row({stat_done_, stat_speed_, stat_eta_}));

    // 5. Cancel.
    column->addSpacing(16);
    auto* action_row = new QHBoxLayout();
    action_row->setContentsMargins(0, 0, 0, 0);
    action_row->addStretch(1);
    QPushButton* cancel = make_button(screen, QStringLiteral("Abbrechen"), ui_font(13, true),
                                      ButtonLook{}, 140, 40, [a] { a->cancel_clone(); });
    set_button_look(cancel, ButtonLook{CARD, CORAL_DANGER_BG, CORAL_TEXT, 18, 1.5, CORAL_BORDER});
    cancel->setAutoDefault(false);
    cancel_ = cancel;
    action_row->addWidget(cancel);
    column->addLayout(action_row);

    // 6. Log.
    column->addSpacing(16);
    log_ = make_log_box(screen);
    column->addWidget(log_);
    column->addStretch(1);
}

void CloneProgressScreen::show_progress(const CloneProgressView& view) {
    ring_->set(view.ring_fraction, {q(view.ring_line1), q(view.ring_line2)});
    set_stat_value(stat_done_, q(view.stat_done));
    set_stat_value(stat_speed_, q(view.stat_speed));
    set_stat_value(stat_eta_, q(view.stat_eta));
    // While the copy is read back, the figures count what was read.
    set_stat_label(stat_done_,
                   view.reading ? QStringLiteral("GEPRÜFT") : QStringLiteral("ÜBERTRAGEN"));
    set_stat_label(stat_speed_, view.reading ? QStringLiteral("LESEGESCHWINDIGKEIT")
                                             : QStringLiteral("GESCHWINDIGKEIT"));
}

void CloneProgressScreen::append_log(const QString& lines) {
    velmora::append_log(log_, lines);
}

void CloneProgressScreen::show_cancelling() {
    title_->setText(QStringLiteral("Klon wird abgebrochen …"));
    cancel_->setEnabled(false);
}

QWidget* CloneProgressScreen::first_focus() const {
    return cancel_;
}

}  // namespace velmora
