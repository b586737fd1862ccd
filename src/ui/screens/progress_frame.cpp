// The shared layout of the progress screens and what a report changes on them.
#include "ui/screens/progress_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Each part goes into the column in reading order, so the order of these calls is the layout from
// top to bottom. drive_row runs inside this base constructor, before the members of the derived
// class are initialised, so the callback must not rely on them.
ProgressScreen::ProgressScreen(const ProgressSpec& spec, const DriveRow& drive_row, QWidget* parent)
    : QWidget(parent), cancelling_title_(spec.cancelling_title) {
    ScreenFrame s = begin_screen(this, spec.screen_name);
    QWidget* head = head_row(s.frame, spec.title, spec.pill);
    // The name has to match the one head_row gives its label, because show_cancelling writes
    // through this pointer.
    title_ = head->findChild<QLabel*>(QStringLiteral("title"));
    s.column->addWidget(head);
    s.column->addSpacing(24);

    ring_ = new RingProgress(s.frame, 140, BG);
    ring_->setAccessibleName(QStringLiteral("Fortschritt"));
    // The ring exists by now but sits in no layout; the callback places it along with the drives.
    drive_row(s.frame, s.column, ring_);
    s.column->addSpacing(24);

    // The cards keep the order of spec.stats, so index 1 is the speed card that show_figures
    // relabels. The row must not hold more than the three cards stats_ has room for.
    const StatRow stats = stat_row(s.frame, {spec.stats.begin(), spec.stats.end()});
    std::copy(stats.cards.begin(), stats.cards.end(), stats_.begin());
    s.column->addWidget(stats.row);
    s.column->addSpacing(16);

    // The note at the left end, the cancel button at the right end.
    QFrame* action_row = transparent_frame(s.frame);
    auto* actions = new QHBoxLayout(action_row);
    actions->setContentsMargins(0, 0, 0, 0);
    // Stays null without a note text, and the button then gets no accessible description.
    QLabel* note = nullptr;
    if (!spec.cancel_note.isEmpty()) {
        note = make_label(action_row, spec.cancel_note, 12, false, SUBTEXT);
        note->setObjectName(QStringLiteral("cancel_note"));
        actions->addWidget(note, 0, Qt::AlignVCenter);
    }
    // Pushes the button to the right end, with or without a note before it.
    actions->addStretch(1);
    cancel_ = outlined_button(action_row, QStringLiteral("Abbrechen"), CORAL_TEXT, CORAL_DANGER_BG,
                              13, 140, 40, spec.on_cancel);
    // With auto-default off, a QPushButton does not take Enter as a press, so a stray Enter does
    // not cancel the job.
    cancel_->setAutoDefault(false);
    if (note != nullptr) cancel_->setAccessibleDescription(note->text());
    actions->addWidget(cancel_, 0, Qt::AlignVCenter);
    s.column->addWidget(action_row);
    s.column->addSpacing(16);

    log_ = make_log_box(s.frame, spec.log_name);
    s.column->addWidget(log_);
    s.column->addStretch(1);
}

// Writes every figure on each report. The speed label is set in both cases, so it returns to the
// plain wording once a report no longer has reading set.
void ProgressScreen::show_figures(const ProgressFigures& figures) {
    ring_->set(figures.fraction, {q(figures.ring_line1), q(figures.ring_line2)});
    for (std::size_t i = 0; i < stats_.size(); ++i) set_stat_value(stats_[i], q(figures.stats[i]));
    set_stat_label(stats_[1], figures.reading ? QStringLiteral("LESEGESCHWINDIGKEIT")
                                              : QStringLiteral("GESCHWINDIGKEIT"));
}

// The namespace is spelled out because the plain name would find this member first and hide the
// free function.
void ProgressScreen::append_log(const QString& lines) {
    velmora::append_log(log_, lines);
}

// Nothing in this class enables the button again, so the state lasts as long as the screen.
void ProgressScreen::show_cancelling() {
    title_->setText(cancelling_title_);
    cancel_->setEnabled(false);
}

QWidget* ProgressScreen::first_focus() const {
    return cancel_;
}

}  // namespace velmora
