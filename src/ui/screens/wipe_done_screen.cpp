// Wipe result screen: a large card with the green check, the disk's short
// name and the method, the passes and duration cards, and the two ways on.
// Its figures are fixed when it is built.
#include "ui/screens/wipe_done_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "jobs/progress_text.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/report_buttons.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

constexpr int METHOD_WRAP = 600;

// The centred content of the result card: check circle, name, method line.
void fill_result_card(ShadowContainer* container, const QString& name, const QString& label,
                      const QString& verified) {
    auto* card_layout = new QVBoxLayout(container->card);
    card_layout->setContentsMargins(0, 36, 0, 36);
    card_layout->addStretch(1);

    QFrame* content = transparent_frame(container->card, "result_content");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(_done_check(content), 0, Qt::AlignHCenter);
    column->addSpacing(18);

    QLabel* name_lbl = make_label(content, name, 20, true, TEXT);
    name_lbl->setObjectName(QStringLiteral("disk_name"));
    column->addWidget(name_lbl, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    QLabel* method_lbl =
        make_label(content,
                   QStringLiteral("%1 abgeschlossen — Daten unwiederbringlich überschrieben. %2")
                       .arg(label, verified),
                   14, false, SUBTEXT);
    method_lbl->setObjectName(QStringLiteral("method_line"));
    // Wrapped at 600, each line centred. The width is set, not left to the
    // label's guess, so that the centred column is as wide as the text.
    method_lbl->setWordWrap(true);
    method_lbl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int text_w = method_lbl->fontMetrics().horizontalAdvance(method_lbl->text()) + 2;
    method_lbl->setFixedWidth(std::min(METHOD_WRAP, text_w));
    method_lbl->setMinimumHeight(method_lbl->heightForWidth(method_lbl->width()));
    column->addWidget(method_lbl, 0, Qt::AlignHCenter);

    card_layout->addWidget(content, 0, Qt::AlignHCenter);
    card_layout->addStretch(1);
}

}  // namespace

WipeDoneScreen::WipeDoneScreen(const WipeDoneModel& model, WizardActions& actions, QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    const double elapsed = model.elapsed_s;
    const QString name = QString::fromStdString(model.disk_name);
    const QString label = QString::fromStdString(model.method_label);

    ScreenFrame s = begin_screen(this, "wipe_done_screen");
    s.column->addWidget(
        head_row(s.frame, QStringLiteral("Fertig — Platte sicher gelöscht"), HeadPill::danger));
    s.column->addSpacing(24);

    ShadowContainer* result = _make_shadow_container(s.frame, 26, SHADOW_LG, CARD);
    result->setObjectName(QStringLiteral("result_card"));
    result->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fill_result_card(result, name, label, verify_summary(model.verified));
    // Never shorter than its content; beyond that it takes the spare height.
    result->setMinimumHeight(result->card->layout()->minimumSize().height() + 2 * SHADOW_LG.pad);
    s.column->addWidget(result, 1);
    s.column->addSpacing(20);

    QFrame* stat_row = transparent_frame(s.frame);
    auto* stats = new QGridLayout(stat_row);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setHorizontalSpacing(20);
    ShadowContainer* passes =
        _stat_card(stat_row, QStringLiteral("DURCHGÄNGE"), QString::number(model.passes));
    passes->setObjectName(QStringLiteral("passes_card"));
    ShadowContainer* duration = _stat_card(stat_row, QStringLiteral("DAUER"),
                                           QString::fromStdString(duration_text(elapsed)));
    duration->setObjectName(QStringLiteral("duration_card"));
    fit_to_content(passes);
    fit_to_content(duration);
    stats->addWidget(passes, 0, 0);
    stats->addWidget(duration, 0, 1);
    stats->setColumnStretch(0, 1);
    stats->setColumnStretch(1, 1);
    s.column->addWidget(stat_row);
    s.column->addSpacing(20);

    QFrame* button_row = transparent_frame(s.frame);
    auto* buttons = buttons_ = new QHBoxLayout(button_row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(outlined_button(button_row, QStringLiteral("Weitere Platte löschen"),
                                       CORAL_TEXT, BG, 13, 200, 46, [a] { a->restart_wipe(); }));
    done_ = coral_button(button_row, QStringLiteral("Fertig"), 14, 140, 46, 18,
                         [a] { a->back_to_start(); });
    buttons->addWidget(done_);
    report_ = add_report_buttons(button_row, buttons, !model.report_path.empty(), actions);
    s.column->addWidget(button_row);
}

QWidget* WipeDoneScreen::first_focus() const {
    return done_;
}

}  // namespace velmora
