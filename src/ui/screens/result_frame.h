// The frame both result screens are built in, whatever the job ended with:
// the title row, the large card with its mark (the green check, the warning
// or the failure), the drive's name and the sentences below it, the stat
// cards and the button row with the report buttons. The clone and wipe
// result screens say what goes in; this file lays it out.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "jobs/end_state.h"
#include "ui/kit/palette.h"
#include "ui/screens/report_buttons.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/shared_cards.h"

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace velmora {

class ShadowContainer;
class WizardActions;

// The mark that opens the result card. Only a job that ended without
// anything to warn about gets the green check.
enum class ResultMark {
    check,    // green check on its tint, "check_circle"
    warning,  // coral warning sign, "warning_circle": done, but with a warning, or cancelled
    failed,   // coral cross, "failed_circle"
};

// One centred sentence in the card, wrapped at `wrap` pixels.
struct ResultLine {
    QString text;
    const char* name = "";  // its object name
    ColorPair color = SUBTEXT;
    int px = 14;
    bool bold = false;
    int gap = 10;    // space above it
    int wrap = 760;  // the widest it gets
};

struct ResultSpec {
    const char* screen_name = "";
    QString title;
    bool title_alert = false;  // the title in the warning colour
    HeadPill pill = HeadPill::none;
    ResultMark mark = ResultMark::check;
    QString heading;  // the route or the disk's name
    const char* heading_name = "";
    std::vector<ResultLine> lines;  // below the heading, in order
    std::vector<StatCell> stats;    // one row of equal cards
};

struct ResultParts {
    ShadowContainer* card = nullptr;
    // The button row: the screen adds its own buttons at the right end, the
    // report buttons sit at the left end.
    QHBoxLayout* buttons = nullptr;
    QWidget* button_parent = nullptr;
};

// A job that did not run to its end: failed, failed its check, or cancelled.
bool ended_early(EndState state);

// The sentences of such a job, in order: why, what the target holds now,
// what to do next; then the drive left offline and a report that could not
// be saved, when either applies.
std::vector<ResultLine> ended_lines(const EndTexts& texts, const std::string& offline,
                                    const std::string& report_note);

// A line in the warning colour (a drive left offline, a report not saved).
ResultLine warning_line(const std::string& text, const char* name);

// Lays out `spec` on `screen` (a fresh widget without a layout).
ResultParts build_result_frame(QWidget* screen, const ResultSpec& spec);

// Adds `right` at the right end of the row and the report buttons at its
// left end (enabled when a report was saved at `report_path`, which "Bericht
// öffnen" then names), and orders Tab as the row reads, left to right.
ReportButtons finish_result_buttons(const ResultParts& parts, std::vector<QPushButton*> right,
                                    const std::string& report_path, WizardActions& actions);

}  // namespace velmora
