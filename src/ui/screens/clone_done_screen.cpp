// The clone result screen in each way a clone can end: the clean copy, the
// copy with a warning (unreadable sectors, left offline), and the clone that
// failed, failed its check or was cancelled. Its figures are fixed when it
// is built.
#include "ui/screens/clone_done_screen.h"

#include <QFontMetrics>
#include <QPushButton>

#include "engines/bad_map.h"
#include "inventory/fmt_size.h"
#include "jobs/progress_text.h"
#include "ui/screens/result_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Where the list of unreadable areas is: the saved file (its path cut in the
// middle when it would not fit a line), or the report when no file was saved.
QString list_place(const std::string& path) {
    if (path.empty()) return QStringLiteral("Liste im Bericht");
    const QFontMetrics fm(ui_font(14));
    return QStringLiteral("Liste in ") + fm.elidedText(q(path), Qt::ElideMiddle, 460);
}

QString size_line(const CloneDoneModel& m, bool unreadable) {
    const QString size = q(fmt_size(m.total));
    QString line;
    if (unreadable) {
        line = size + " übertragen; nicht lesbare Sektoren sind im Ziel mit Nullen gefüllt (" +
               list_place(m.unreadable_list_path) + ")";
    } else if (m.used_only) {
        line = size + " übertragen, nur belegte Bereiche (" + q(fmt_size(m.bytes_skipped)) +
               " freier Platz ausgelassen)";
    } else {
        line = size + (m.new_ids ? " vollständig übertragen, Kopie mit neuen Kennungen"
                                 : " vollständig übertragen, byteidentische Kopie");
    }
    return line + " · " + verify_summary(m.verified);
}

}  // namespace

std::string unreadable_title(std::uint64_t sectors, std::uint64_t bytes) {
    const bool one = sectors == 1;
    return "Klon fertig — " + std::to_string(sectors) + (one ? " Sektor (" : " Sektoren (") +
           unreadable_size_text(bytes) + (one ? ") war nicht lesbar" : ") waren nicht lesbar");
}

CloneDoneScreen::CloneDoneScreen(const CloneDoneModel& model, WizardActions& actions,
                                 QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    const bool ended = ended_early(model.state);
    const bool unreadable = model.unreadable_sectors > 0;
    // A copy with unreadable sectors or left offline is never a clean success.
    const bool warning =
        !ended && (unreadable || !model.offline_reason.empty() || !model.boot_warning.empty());

    ResultSpec spec;
    spec.screen_name = "clone_done_screen";
    spec.pill = HeadPill::lock;
    spec.heading = q(model.src_name) + " → " + q(model.dst_name);
    spec.heading_name = "route";
    spec.title_alert = ended || warning;
    spec.mark = ended ? ResultMark::failed : warning ? ResultMark::warning : ResultMark::check;
    if (model.state == EndState::cancelled) spec.mark = ResultMark::warning;
    const QString duration = q(duration_text(model.elapsed_s));
    if (ended) {
        spec.title = q(model.ended.title);
        spec.lines = ended_lines(model.ended, model.offline_reason, model.report_note);
        spec.stats = {{QStringLiteral("ÜBERTRAGEN"),
                       q(fmt_size(model.copied)) + " von " + q(fmt_size(model.total))},
                      {QStringLiteral("DAUER"), duration}};
    } else {
        spec.title = unreadable
                         ? q(unreadable_title(model.unreadable_sectors, model.unreadable_bytes))
                     : !model.offline_reason.empty()
                         ? QStringLiteral("Klon fertig — die Kopie ist offline geblieben")
                     : warning ? QStringLiteral("Klon fertig — die Kopie startet nicht von selbst")
                               : QStringLiteral("Fertig — sauber geklont! 🎉");
        spec.lines = {{size_line(model, unreadable), "size_line", SUBTEXT, 14, false, 4},
                      warning_line(model.offline_reason, "offline_reason"),
                      warning_line(model.boot_warning, "boot_warning"),
                      {q(model.next_step), "next_step", TEXT, 13},
                      warning_line(model.report_note, "report_note")};
        spec.stats = {{QStringLiteral("GESAMTGRÖSSE"), q(fmt_size(model.total))},
                      {QStringLiteral("Ø GESCHWINDIGKEIT"),
                       q(average_speed_text(model.total, model.elapsed_s))},
                      {QStringLiteral("DAUER"), duration}};
    }
    const ResultParts parts = build_result_frame(this, spec);
    QWidget* row = parts.button_parent;

    std::vector<QPushButton*> right;
    if (ended) {
        done_ = indigo_button(row, QStringLiteral("Zurück zur Auswahl"), 14, 200, 46, 18,
                              [a] { a->restart(); });
    } else {
        // Both lead back to the clone selection with a reload.
        right.push_back(outlined_button(
            row, QStringLiteral("Noch einen Klon starten"), INDIGO_TEXT, BG, 13, 220, 46,
            [a] { a->restart(); }, INDIGO_BORDER));
        done_ =
            indigo_button(row, QStringLiteral("Fertig"), 14, 140, 46, 18, [a] { a->restart(); });
    }
    right.push_back(done_);
    report_ = finish_result_buttons(parts, right, model.report_path, actions);
}

QWidget* CloneDoneScreen::first_focus() const {
    return done_;
}

}  // namespace velmora
