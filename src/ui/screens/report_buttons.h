// The two report buttons of both result screens, "Bericht öffnen" and
// "Bericht speichern unter …", placed at the left of the screen's button row.
#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace velmora {

class WizardActions;

struct ReportButtons {
    QPushButton* open = nullptr;
    QPushButton* save_as = nullptr;
};

// Adds both buttons at the start of `row`. Until a report is saved
// (`available` false) they are disabled and say so in their tooltip.
ReportButtons add_report_buttons(QWidget* parent, QHBoxLayout* row, bool available,
                                 WizardActions& actions);

}  // namespace velmora
