// The clone result screen: the green check (or the warning of unreadable
// sectors), the route and size of the copy, its size, average speed and
// duration, and the two ways back to the clone selection. Its figures are
// fixed when it is built.
#include "ui/screens/clone_done_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engines/bad_map.h"
#include "inventory/fmt_size.h"
#include "jobs/progress_text.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/report_buttons.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The warning in place of the check: the coral circle with the warning sign.
QWidget* warning_mark(QWidget* parent) {
    auto* circle = new RoundedFrame(parent, CORAL_ICON_BG, 44);
    circle->setObjectName(QStringLiteral("warning_circle"));
    circle->setFixedSize(88, 88);
    auto* layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* mark = new Canvas(circle, _c(CORAL_ICON_BG), 44, 44);
    mark->setObjectName(QStringLiteral("warning_canvas"));
    draw_icon(mark, 22, 22, 44, "warn_info", _c(CORAL_TEXT));
    layout->addWidget(mark, 0, Qt::AlignCenter);
    return circle;
}

// 3. The result card: check circle, route and size line, centred.
ShadowContainer* result_card(QWidget* parent, const QString& route, const QString& size_line,
                             const CloneDoneModel& model) {
    ShadowContainer* container = _make_shadow_container(parent, 26, SHADOW_LG, CARD);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    RoundedFrame* card = container->card;
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(24, 36, 24, 36);
    outer->setSpacing(0);
    outer->addStretch(1);

    const bool warning = model.unreadable_sectors > 0;
    outer->addWidget(warning ? warning_mark(card) : _done_check(card), 0, Qt::AlignHCenter);

    outer->addSpacing(18);
    QLabel* route_lbl = make_label(card, route, 20, true, TEXT);
    route_lbl->setObjectName(QStringLiteral("route"));
    route_lbl->setWordWrap(true);  // long drive names wrap inside the card
    route_lbl->setAlignment(Qt::AlignHCenter);
    outer->addWidget(route_lbl);
    outer->addSpacing(4);
    QLabel* size_lbl = make_label(card, size_line, 14, false, SUBTEXT);
    size_lbl->setObjectName(QStringLiteral("size_line"));
    size_lbl->setWordWrap(true);
    size_lbl->setAlignment(Qt::AlignHCenter);
    outer->addWidget(size_lbl);
    // What to do with a whole-disk copy now, and why it may be offline.
    const std::pair<const std::string*, const char*> notes[] = {
        {&model.offline_reason, "offline_reason"}, {&model.next_step, "next_step"}};
    for (const auto& [text, name] : notes) {
        if (text->empty()) continue;
        outer->addSpacing(10);
        QLabel* l = make_label(card, q(*text), 13, name == std::string("offline_reason"),
                               name == std::string("offline_reason") ? WARNING_TEXT : TEXT);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter);
        outer->addWidget(l);
    }
    outer->addStretch(1);
    return container;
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
    const std::uint64_t total = model.total;
    const double elapsed = model.elapsed_s;
    const QString size_text = q(fmt_size(total));
    const QString src_name = q(model.src_name);
    const QString dst_name = q(model.dst_name);

    ScreenFrame s = begin_screen(this, "clone_done_screen");
    QFrame* screen = s.frame;
    QVBoxLayout* column = s.column;

    // 2. Header: a copy with unreadable sectors is never a clean success.
    const bool warning = model.unreadable_sectors > 0;
    const QString title =
        warning ? q(unreadable_title(model.unreadable_sectors, model.unreadable_bytes))
                : QStringLiteral("Fertig — sauber geklont! 🎉");
    QWidget* head = head_row(screen, title, HeadPill::lock);
    if (warning) {
        if (auto* title_lbl = head->findChild<QLabel*>(QStringLiteral("title")))
            set_label_color(title_lbl, CORAL_TEXT);
    }
    column->addWidget(head);

    // 3. Result card: it takes the height the rows below leave.
    column->addSpacing(24);
    const QString detail =
        (warning ? size_text +
                       " übertragen; nicht lesbare Sektoren sind im Ziel mit Nullen "
                       "gefüllt (Liste im Protokoll)"
                 : size_text + (model.new_ids ? " vollständig übertragen, Kopie mit neuen Kennungen"
                                              : " vollständig übertragen, byteidentische Kopie")) +
        " · " + verify_summary(model.verified);
    column->addWidget(result_card(screen, src_name + " → " + dst_name, detail, model), 1);

    // 4. Size, average speed, duration.
    column->addSpacing(20);
    column->addLayout(
        stat_row({_stat_card(screen, QStringLiteral("GESAMTGRÖSSE"), size_text),
                  _stat_card(screen, QStringLiteral("Ø GESCHWINDIGKEIT"),
                             q(average_speed_text(total, elapsed))),
                  _stat_card(screen, QStringLiteral("DAUER"), q(duration_text(elapsed)))}));

    // 5. Buttons: both lead back to the clone selection with a reload.
    column->addSpacing(20);
    auto* buttons = buttons_ = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    QPushButton* again =
        make_button(screen, QStringLiteral("Noch einen Klon starten"), ui_font(13, true),
                    ButtonLook{}, 220, 46, [a] { a->restart(); });
    set_button_look(again, ButtonLook{CARD, BG, INDIGO_TEXT, 18, 1.5, INDIGO_BORDER});
    QPushButton* done =
        indigo_button(screen, QStringLiteral("Fertig"), 14, 140, 46, 18, [a] { a->restart(); });
    done_ = done;
    buttons->addWidget(again);
    buttons->addWidget(done);
    report_ = add_report_buttons(screen, buttons, !model.report_path.empty(), actions);
    column->addLayout(buttons);
}

QWidget* CloneDoneScreen::first_focus() const {
    return done_;
}

}  // namespace velmora
