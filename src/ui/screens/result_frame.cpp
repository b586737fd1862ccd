// The shared layout of the result screens.
#include "ui/screens/result_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"

namespace velmora {
namespace {

// The widest a heading gets before it wraps; a shorter one is only as wide as its text.
constexpr int HEADING_WRAP = 860;

// The coral circle of the marks that are no all-clear.
QWidget* coral_mark(QWidget* parent, ResultMark mark) {
    // Any mark other than failed is drawn as the warning sign. The check never gets here, since
    // build_result_frame draws it with _done_check.
    const bool failed = mark == ResultMark::failed;
    auto* circle = new RoundedFrame(parent, CORAL_ICON_BG, 44);
    circle->setObjectName(failed ? QStringLiteral("failed_circle")
                                 : QStringLiteral("warning_circle"));
    // Twice the corner radius of 44, which turns the rounded frame into a full circle.
    circle->setFixedSize(88, 88);
    // The glyph is only painted, so this name is what a screen reader has to go by.
    circle->setAccessibleName(failed ? QStringLiteral("Fehlgeschlagen")
                                     : QStringLiteral("Warnung"));
    auto* layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes the circle's own colour as its background, so the square canvas does not stand out. At
    // 44 pixels it leaves 22 on each side.
    auto* canvas = new Canvas(circle, _c(CORAL_ICON_BG), 44, 44);
    canvas->setObjectName(failed ? QStringLiteral("failed_canvas")
                                 : QStringLiteral("warning_canvas"));
    if (failed) {
        // A cross of the check's stroke weight.
        const std::string color(_c(CORAL_TEXT));
        // Both strokes run between 12 and 32, so they cross at 22, 22, the middle of the canvas.
        canvas->add_line(QPointF(12, 12), QPointF(32, 32), color, 5);
        canvas->add_line(QPointF(32, 12), QPointF(12, 32), color, 5);
    } else {
        draw_icon(canvas, 22, 22, 44, IconKind::warn_info, _c(CORAL_TEXT));
    }
    layout->addWidget(canvas, 0, Qt::AlignCenter);
    return circle;
}

// A label as wide as its text up to `wrap`, each line centred. The width is
// set, not left to the label's guess, so the centred column is as wide as
// the text and its height is known when the card is sized.
QLabel* centred_label(QWidget* parent, const QString& text, int px, bool bold, ColorPair color,
                      int wrap) {
    QLabel* l = make_label(parent, text, px, bold, color);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Measured as one line, with 2 pixels to spare so that the text does not wrap by a hair. With
    // a wrap of 760, a text of 300 gives a label of 302, and one of 1000 gives 760 and wraps.
    const int text_w = l->fontMetrics().horizontalAdvance(text) + 2;
    l->setFixedWidth(std::min(wrap, text_w));
    // Needs word wrap and the fixed width set first, as the height depends on where the lines
    // break.
    l->setMinimumHeight(l->heightForWidth(l->width()));
    return l;
}

}  // namespace

bool ended_early(EndState state) {
    return state == EndState::failed || state == EndState::verify_failed ||
           state == EndState::cancelled;
}

// Gap and wrap keep the defaults of ResultLine, 10 and 760. The line stores only the pointer to
// the name, so pass a string literal or something that lives as long.
ResultLine warning_line(const std::string& text, const char* name) {
    return {QString::fromStdString(text), name, WARNING_TEXT, 13, true};
}

// Always returns five lines, even when some texts are empty. build_result_frame leaves the empty
// ones out, so callers can pass an empty string for whatever does not apply.
std::vector<ResultLine> ended_lines(const EndTexts& texts, const std::string& offline,
                                    const std::string& report_note) {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    return {
        {q(texts.reason), "reason", TEXT, 15, true},
        {q(texts.meaning), "meaning", WARNING_TEXT, 14, true, 8},
        {q(texts.next), "next_step", TEXT, 13, false, 8},
        warning_line(offline, "offline_reason"),
        warning_line(report_note, "report_note"),
    };
}

// Builds from top to bottom and returns the button row holding nothing but a stretch;
// finish_result_buttons fills it afterwards.
ResultParts build_result_frame(QWidget* screen, const ResultSpec& spec) {
    ScreenFrame s = begin_screen(screen, spec.screen_name);
    QWidget* head = head_row(s.frame, spec.title, spec.pill);
    if (spec.title_alert) {
        if (auto* title = head->findChild<QLabel*>(QStringLiteral("title")))
            set_label_color(title, CORAL_TEXT);
    }
    s.column->addWidget(head);
    s.column->addSpacing(24);

    ResultParts parts;
    ShadowContainer* result = _make_shadow_container(s.frame, 26, SHADOW_LG, CARD);
    result->setObjectName(QStringLiteral("result_card"));
    result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* card_layout = new QVBoxLayout(result->card);
    // A card with many sentences gives up some of its air so that it still
    // fits the smallest window.
    const auto said = std::count_if(spec.lines.begin(), spec.lines.end(),
                                    [](const ResultLine& l) { return !l.text.isEmpty(); });
    // Counts only lines with text. Two sentences keep 36 above and below; a third brings both down
    // to 24, which frees 48 pixels.
    const int v = said >= 3 ? 24 : 36;
    card_layout->setContentsMargins(24, v, 24, v);
    card_layout->setSpacing(0);
    // Pairs with the stretch after the content: the two share the spare height and keep the
    // content in the middle.
    card_layout->addStretch(1);
    QFrame* content = transparent_frame(result->card, "result_content");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        spec.mark == ResultMark::check ? _done_check(content) : coral_mark(content, spec.mark), 0,
        Qt::AlignHCenter);
    column->addSpacing(18);
    QLabel* heading = centred_label(content, spec.heading, 20, true, TEXT, HEADING_WRAP);
    heading->setObjectName(QLatin1String(spec.heading_name));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    for (const ResultLine& line : spec.lines) {
        // Skipped before the spacing is added, so an absent sentence leaves no gap behind.
        if (line.text.isEmpty()) continue;
        column->addSpacing(line.gap);
        QLabel* l = centred_label(content, line.text, line.px, line.bold, line.color, line.wrap);
        l->setObjectName(QLatin1String(line.name));
        column->addWidget(l, 0, Qt::AlignHCenter);
    }
    card_layout->addWidget(content, 0, Qt::AlignHCenter);
    card_layout->addStretch(1);
    // Never shorter than its content; beyond that it takes the spare height.
    result->setMinimumHeight(card_layout->minimumSize().height() + 2 * SHADOW_LG.pad);
    // The only stretching item added to the column here, so the card takes the height that the
    // rows around it leave over.
    s.column->addWidget(result, 1);
    parts.card = result;

    // Without stats the spacing goes too, so the card and the buttons are not left with a double
    // gap.
    if (!spec.stats.empty()) {
        s.column->addSpacing(20);
        s.column->addWidget(stat_row(s.frame, spec.stats, "stat_row").row);
    }

    s.column->addSpacing(20);
    QFrame* button_row = transparent_frame(s.frame, "button_row");
    auto* buttons = new QHBoxLayout(button_row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    // Parts the two groups: buttons inserted at index 0 land to its left, appended ones to its
    // right.
    buttons->addStretch(1);
    s.column->addWidget(button_row);
    parts.buttons = buttons;
    parts.button_parent = button_row;
    return parts;
}

// Call it once per frame, as each call adds another pair of report buttons. The buttons in right
// must not be null and keep their order. With A and B the row reads open, save_as, stretch, A, B.
ReportButtons finish_result_buttons(const ResultParts& parts, std::vector<QPushButton*> right,
                                    const std::string& report_path, WizardActions& actions) {
    for (QPushButton* b : right) parts.buttons->addWidget(b);
    ReportButtons report =
        add_report_buttons(parts.button_parent, parts.buttons, !report_path.empty(), actions);
    if (!report_path.empty()) {
        // Replaces no other text: add_report_buttons sets a tooltip only when the path is empty.
        const QString path = QString::fromStdString(report_path);
        report.open->setToolTip(path);
        report.open->setAccessibleDescription(path);
    }
    // Tab walks the row as it reads.
    std::vector<QWidget*> order{report.open, report.save_as};
    order.insert(order.end(), right.begin(), right.end());
    // Links neighbours from left to right, each call building on the one before. With A and B on
    // the right: open to save_as, save_as to A, A to B.
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    return report;
}

}  // namespace velmora
