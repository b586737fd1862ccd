// The clone progress screen: both drives with the ring between them, the
// three live figures, "Abbrechen" and the log. The clone job's reports reach
// these widgets through closures posted to the UI thread.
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
#include "ui/screens/clone_look.h"
#include "ui/screens/clone_pair_row.h"
#include "ui/screens/clone_running.h"
#include "ui/screens/components.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"

namespace velmora {

// Builds the clone progress view as one column from top to bottom: head, two drive cards with a
// ring between them, three figures, the cancel button and the log. The ring, the figures and the
// log are stored in App fields because their content changes after this call has returned. If
// either drive is unset, nothing is built and those fields keep what they held. The finished frame
// joins the stage near the end, and the close guard follows it.
void render_running(App& app) {
    if (!app.src || !app.dst) return;  // _confirm_and_start renders only with both
    // The cancel closure runs long after this call has returned, so it holds this pointer; the App
    // must outlive the button.
    App* a = &app;
    QFrame* screen = transparent_frame(app.stage, "clone_running_screen");
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(0);

    // 2. Header.
    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(make_label(screen, QStringLiteral("Dein Klon läuft 🚀"), 26, true, TEXT), 0,
                    Qt::AlignVCenter);
    head->addStretch(1);
    head->addWidget(_lock_pill(screen), 0, Qt::AlignVCenter);
    column->addLayout(head);

    // 3. Drive row with the ring.
    column->addSpacing(24);
    QWidget* src_card = _summary_card(screen, *app.src, INDIGO, INDIGO_TINT,
                                      QStringLiteral("nur lesend"), false, 26, SHADOW_LG);
    auto* ring = new RingProgress(screen, 140, BG);
    ring->setAccessibleName(QStringLiteral("Fortschritt"));
    QWidget* dst_card = _summary_card(screen, *app.dst, CORAL, CORAL_ICON_BG,
                                      QStringLiteral("wird ersetzt"), true, 26);
    // The 20 is the margin to the left and to the right of the ring, not a height, so the middle
    // column is 40 wider than the ring itself.
    column->addLayout(pair_row(src_card, ring, 20, dst_card));
    app.ring = ring;

    // 4. Live figures.
    column->addSpacing(24);
    app.stat_done = _stat_card(screen, QStringLiteral("ÜBERTRAGEN"), QStringLiteral("0.0 GB"));
    app.stat_speed =
        _stat_card(screen, QStringLiteral("GESCHWINDIGKEIT"), QStringLiteral("0 MB/s"));
    // A dash rather than a zero: before the first report there is no estimate to show.
    app.stat_eta = _stat_card(screen, QStringLiteral("NOCH ETWA"), QStringLiteral("—"));
    column->addLayout(stat_row({app.stat_done, app.stat_speed, app.stat_eta}));

    // 5. Cancel.
    column->addSpacing(16);
    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    QPushButton* cancel = make_button(screen, QStringLiteral("Abbrechen"), ui_font(13, true),
                                      ButtonLook{}, 140, 40, [a] { a->_cancel_clone(); });
    // Replaces the default ButtonLook{} passed to make_button above, which only fills a required
    // argument.
    set_button_look(cancel, ButtonLook{CARD, CORAL_DANGER_BG, CORAL_TEXT, 18, 1.5, CORAL_BORDER});
    // Inside a dialog, an auto-default button can be pressed with Enter, and here that would
    // cancel a running clone.
    cancel->setAutoDefault(false);
    actions->addWidget(cancel);
    column->addLayout(actions);

    // 6. Log.
    column->addSpacing(16);
    app.log = make_log_box(screen);
    column->addWidget(app.log);
    column->addStretch(1);

    app.stage->layout()->addWidget(screen);
    install_close_guard(app);  // the job starts right after this screen
}

}  // namespace velmora
