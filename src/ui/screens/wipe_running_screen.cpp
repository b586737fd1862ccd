// Wipe progress screen: the disk as a danger card beside the ring, the pass,
// speed and time-left cards, "Abbrechen" with its note, and the log box. It
// is built before the job starts, so every report finds its widgets.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/close_guard.h"
#include "ui/screens/components.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"
#include "ui/screens/wipe_common.h"

namespace velmora {
namespace {

// The read-only log box: Consolas 10 in SUBTEXT on the card colour, 80 high.
QPlainTextEdit* log_box(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QStringLiteral("wipe_log"));
    box->setReadOnly(true);
    box->setFixedHeight(80);
    box->setFont(ui_font(10, false, LOG_FONT));
    box->setFrameShape(QFrame::NoFrame);
    box->setAccessibleName(QStringLiteral("Protokoll"));
    Themed::apply(box, [box] {
        return QString(
                   "%1 { background-color: %2; color: %3; border: none; border-radius: 14px; "
                   "padding: 4px 8px; }"
                   // A slim bar in palette colours instead of the default one,
                   // which looks out of place in dark mode.
                   "QScrollBar:vertical { background: transparent; width: 8px; margin: 8px 0; }"
                   "QScrollBar::handle:vertical { background: %4; border-radius: 3px; "
                   "min-height: 16px; }"
                   "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                   "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
                   "transparent; }")
            .arg(own_selector(box), css(CARD), css(SUBTEXT), css(DASH));
    });
    return box;
}

}  // namespace

void render_wipe_running(App& app) {
    App* a = &app;
    const DiskSource target = app.wipe_target.value_or(DiskSource{});
    const QString label = wipe_method_label(app.wipe_method);

    WipeScreen s = begin_wipe_screen(app, "wipe_running_screen");
    s.column->addWidget(wipe_head_row(s.frame, QStringLiteral("Platte wird sicher gelöscht")));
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
    app.wipe_ring = ring;
    s.column->addWidget(disk_row);
    s.column->addSpacing(24);

    // Stat row: three equal columns, 20 between neighbours.
    QFrame* stat_row = transparent_frame(s.frame);
    auto* stats = new QGridLayout(stat_row);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setHorizontalSpacing(20);
    const QString passes = QString::number(wipe_pass_count(app.wipe_method));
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
    app.wipe_stat_pass = pass;
    app.wipe_stat_speed = speed;
    app.wipe_stat_eta = eta;
    s.column->addWidget(stat_row);
    s.column->addSpacing(16);

    // Action row: the note at the left end, the cancel button at the right end.
    QFrame* action_row = transparent_frame(s.frame);
    auto* actions = new QHBoxLayout(action_row);
    actions->setContentsMargins(0, 0, 0, 0);
    QLabel* note = make_label(
        action_row,
        QStringLiteral("Bereits überschriebene Bereiche bleiben auch nach Abbrechen gelöscht."), 12,
        false, SUBTEXT);
    note->setObjectName(QStringLiteral("cancel_note"));
    actions->addWidget(note, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    QPushButton* cancel = outlined_button(action_row, QStringLiteral("Abbrechen"), CORAL_TEXT,
                                          CORAL_DANGER_BG, 13, 140, 40, [a] { a->_cancel_wipe(); });
    cancel->setAccessibleDescription(note->text());
    actions->addWidget(cancel, 0, Qt::AlignVCenter);
    s.column->addWidget(action_row);
    s.column->addSpacing(16);

    QPlainTextEdit* log = log_box(s.frame);
    app.wipe_log = log;
    s.column->addWidget(log);
    s.column->addStretch(1);
    install_close_guard(app);  // the job starts right after this screen
}

}  // namespace velmora
