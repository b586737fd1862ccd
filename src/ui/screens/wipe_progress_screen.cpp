// Wipe progress screen: the disk as a danger card beside the ring, the pass,
// speed and time-left cards, "Abbrechen" with its note, and the log box. It
// is built before the job starts, so every report finds its widgets.
#include "ui/screens/wipe_progress_screen.h"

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

WipeProgressScreen::WipeProgressScreen(const WipeProgressModel& model, WizardActions& actions,
                                       QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    const DiskSource& target = model.target;
    const QString label = q(model.method_label);

    ScreenFrame s = begin_screen(this, "wipe_running_screen");
    QWidget* head =
        head_row(s.frame, QStringLiteral("Platte wird sicher gelöscht"), HeadPill::danger);
    title_ = head->findChild<QLabel*>(QStringLiteral("title"));
    s.column->addWidget(head);
    s.column->addSpacing(24);

    // Disk row: the card takes the spare width, the ring its natural 140.
    QFrame* disk_row = transparent_frame(s.frame);
    auto* disks = new QHBoxLayout(disk_row);
    disks->setContentsMargins(0, 0, 0, 0);
    disks->setSpacing(20);
    QWidget* card = _summary_card(disk_row, target, CORAL, CORAL_ICON_BG,
                                  QStringLiteral("wird überschrieben (%1)").arg(label), true, 26);
    card->setObjectName(QStringLiteral("disk_card"));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    disks->addWidget(card, 1);
    QFrame* ring_col = transparent_frame(disk_row, "ring_column");
    auto* ring_layout = new QVBoxLayout(ring_col);
    ring_layout->setContentsMargins(0, 0, 0, 0);
    auto* ring = new RingProgress(ring_col, 140, BG);
    ring->setAccessibleName(QStringLiteral("Fortschritt"));
    ring_layout->addWidget(ring, 0, Qt::AlignCenter);
    disks->addWidget(ring_col, 0);
    ring_ = ring;
    s.column->addWidget(disk_row);
    s.column->addSpacing(24);

    // Stat row: three equal columns, 20 between neighbours.
    QFrame* stat_row = transparent_frame(s.frame);
    auto* stats = new QGridLayout(stat_row);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setHorizontalSpacing(20);
    const QString passes = QString::number(model.passes);
    ShadowContainer* pass =
        _stat_card(stat_row, QStringLiteral("DURCHGANG"), QStringLiteral("0 / ") + passes);
    ShadowContainer* speed =
        _stat_card(stat_row, QStringLiteral("GESCHWINDIGKEIT"), QStringLiteral("0 MB/s"));
    ShadowContainer* eta = _stat_card(stat_row, QStringLiteral("NOCH ETWA"), QStringLiteral("—"));
    int column = 0;
    for (ShadowContainer* c : {pass, speed, eta}) {
        fit_to_content(c);
        stats->addWidget(c, 0, column);
        stats->setColumnStretch(column++, 1);
    }
    stat_pass_ = pass;
    stat_speed_ = speed;
    stat_eta_ = eta;
    s.column->addWidget(stat_row);
    s.column->addSpacing(16);

    // Action row: the note at the left end, the cancel button at the right end.
    QFrame* action_row = transparent_frame(s.frame);
    auto* action_layout = new QHBoxLayout(action_row);
    action_layout->setContentsMargins(0, 0, 0, 0);
    QLabel* note = make_label(
        action_row,
        QStringLiteral("Bereits überschriebene Bereiche bleiben auch nach Abbrechen gelöscht."), 12,
        false, SUBTEXT);
    note->setObjectName(QStringLiteral("cancel_note"));
    action_layout->addWidget(note, 0, Qt::AlignVCenter);
    action_layout->addStretch(1);
    QPushButton* cancel = outlined_button(action_row, QStringLiteral("Abbrechen"), CORAL_TEXT,
                                          CORAL_DANGER_BG, 13, 140, 40, [a] { a->cancel_wipe(); });
    cancel_ = cancel;
    cancel->setAccessibleDescription(note->text());
    action_layout->addWidget(cancel, 0, Qt::AlignVCenter);
    s.column->addWidget(action_row);
    s.column->addSpacing(16);

    log_ = make_log_box(s.frame, "wipe_log");
    s.column->addWidget(log_);
    s.column->addStretch(1);
}

void WipeProgressScreen::show_progress(const WipeProgressView& view) {
    ring_->set(view.ring_fraction, {q(view.ring_line1), q(view.ring_line2)});
    set_stat_value(stat_pass_, q(view.stat_pass));
    set_stat_value(stat_speed_, q(view.stat_speed));
    set_stat_value(stat_eta_, q(view.stat_eta));
    set_stat_label(stat_speed_, view.reading ? QStringLiteral("LESEGESCHWINDIGKEIT")
                                             : QStringLiteral("GESCHWINDIGKEIT"));
}

void WipeProgressScreen::append_log(const QString& lines) {
    velmora::append_log(log_, lines);
}

void WipeProgressScreen::show_cancelling() {
    title_->setText(QStringLiteral("Löschen wird abgebrochen …"));
    cancel_->setEnabled(false);
}

QWidget* WipeProgressScreen::first_focus() const {
    return cancel_;
}

}  // namespace velmora
