// The wipe result screen in each way a wipe can end: finished (on flash
// storage without the promise that nothing is left), finished with the disk
// left offline, and failed, failed its check or cancelled. Its figures are
// fixed when it is built.
#include "ui/screens/wipe_done_screen.h"

#include <QPushButton>

#include "jobs/progress_text.h"
#include "ui/screens/result_frame.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

// Turns the outcome of a wipe into a ResultSpec, has build_result_frame draw it, and then adds the
// buttons. Two flags steer the texts: `ended` for a wipe that stopped early and `warning` for a
// finished one whose disk stayed offline. The spec must be complete before the frame is built, and
// the buttons need the parent widget that the frame returns. After construction the screen keeps
// just its main button and the report buttons, and clicks go to WizardActions.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

WipeDoneScreen::WipeDoneScreen(const WipeDoneModel& model, WizardActions& actions, QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    const bool ended = ended_early(model.state);
    // An offline reason changes the title and mark of a finished wipe only. For one that ended
    // early, the reason is passed to ended_lines instead.
    const bool warning = !ended && !model.offline_reason.empty();
    const QString label = q(model.method_label);
    const QString verified = verify_summary(model.verified);

    ResultSpec spec;
    spec.screen_name = "wipe_done_screen";
    spec.pill = HeadPill::danger;
    spec.heading = q(model.disk_name);
    spec.heading_name = "disk_name";
    spec.title_alert = ended || warning;
    // The cancelled state is tested before `ended`, so a cancelled wipe gets the warning mark and
    // not the failed one. The check is left for a finished wipe without an offline reason.
    spec.mark = model.state == EndState::cancelled || warning ? ResultMark::warning
                : ended                                       ? ResultMark::failed
                                                              : ResultMark::check;
    const QString duration = q(duration_text(model.elapsed_s));
    if (ended) {
        spec.title = q(model.ended.title);
        spec.lines = ended_lines(model.ended, model.offline_reason, model.report_note);
        // Shows passes begun against passes planned: stopping during the second of seven gives "2
        // / 7", although the second was not completed.
        spec.stats = {{QStringLiteral("DURCHGÄNGE"),
                       QString::number(model.passes_begun) + " / " + QString::number(model.passes),
                       "passes_card"},
                      {QStringLiteral("DAUER"), duration, "duration_card"}};
    } else {
        // On flash storage the window warned that overwriting is no sure
        // erasure: the result says what was done, not more.
        spec.title = warning       ? QStringLiteral("Fertig — Platte offline geblieben")
                     : model.flash ? QStringLiteral("Fertig — Platte überschrieben")
                                   : QStringLiteral("Fertig — Platte sicher gelöscht");
        // The wording depends on `flash` alone. A flash disk left offline has the offline title,
        // yet still gets this sentence and the note below. Both arguments go in at once, so a
        // percent sign in the label cannot be taken for a placeholder.
        const QString method_line = model.flash
                                        ? QStringLiteral(
                                              "%1 abgeschlossen — jeder Sektor, den die Platte "
                                              "anbietet, ist überschrieben. %2")
                                              .arg(label, verified)
                                        : QStringLiteral(
                                              "%1 abgeschlossen — Daten unwiederbringlich "
                                              "überschrieben. %2")
                                              .arg(label, verified);
        spec.lines = {{method_line, "method_line", SUBTEXT, 14, false, 4, 600}};
        if (model.flash) {
            spec.lines.push_back(
                {QStringLiteral("Eine SSD kann Daten in Reserveblöcken behalten, die kein "
                                "Überschreiben erreicht — lies dazu den Hinweis im Bericht."),
                 "flash_note", TEXT, 13});
        }
        // Both lines are added even when their text is empty, so warning_line and the frame
        // builder must cope with empty strings.
        spec.lines.push_back(warning_line(model.offline_reason, "offline_reason"));
        spec.lines.push_back(warning_line(model.report_note, "report_note"));
        spec.stats = {{QStringLiteral("DURCHGÄNGE"), QString::number(model.passes), "passes_card"},
                      {QStringLiteral("DAUER"), duration, "duration_card"}};
    }
    const ResultParts parts = build_result_frame(this, spec);
    QWidget* row = parts.button_parent;

    // The main button is appended last in both branches; a finished wipe puts the button for
    // another disk before it.
    std::vector<QPushButton*> right;
    // The main button changes its meaning here: after an early end it restarts the wipe flow,
    // after a finished wipe it goes back to the start.
    if (ended) {
        done_ = coral_button(row, QStringLiteral("Zurück zur Auswahl"), 14, 200, 46, 18,
                             [a] { a->restart_wipe(); });
    } else {
        right.push_back(outlined_button(row, QStringLiteral("Weitere Platte löschen"), CORAL_TEXT,
                                        BG, 13, 200, 46, [a] { a->restart_wipe(); }));
        done_ = coral_button(row, QStringLiteral("Fertig"), 14, 140, 46, 18,
                             [a] { a->back_to_start(); });
    }
    right.push_back(done_);
    report_ = finish_result_buttons(parts, right, model.report_path, actions);
}

// Both branches of the constructor set done_, so this is not null once the screen is built.
QWidget* WipeDoneScreen::first_focus() const {
    return done_;
}

}  // namespace velmora
