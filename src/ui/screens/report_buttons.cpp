// The report buttons of the result screens.
#include "ui/screens/report_buttons.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/kit/palette.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {

ReportButtons add_report_buttons(QWidget* parent, QHBoxLayout* row, bool available,
                                 WizardActions& actions) {
    // The click handlers keep this pointer, so the actions object must outlive both buttons.
    WizardActions* a = &actions;
    const ButtonLook look{CARD, BG, TEXT, 18, 1.5, BORDER};
    ReportButtons b;
    b.open = make_button(parent, QStringLiteral("Bericht öffnen"), ui_font(13, true), look, 0, 46,
                         [a] { a->open_report(); });
    b.save_as = make_button(parent, QStringLiteral("Bericht speichern unter …"), ui_font(13, true),
                            look, 0, 46, [a] { a->save_report_as(); });
    // Only the disabled case sets a tooltip here; finish_result_buttons adds the report's path for
    // the enabled one.
    for (QPushButton* button : {b.open, b.save_as}) {
        button->setEnabled(available);
        if (!available) button->setToolTip(QStringLiteral("Kein Bericht gespeichert"));
    }
    // Both go in at index 0, so the one inserted last ends up first: a row of stretch and X
    // becomes open, save_as, stretch, X.
    row->insertWidget(0, b.save_as);
    row->insertWidget(0, b.open);
    return b;
}

}  // namespace velmora
