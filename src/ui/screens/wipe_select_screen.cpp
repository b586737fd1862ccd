// Wipe selection screen: the disk to wipe on one drive tile, the method
// cards, the SSD warning where it applies, and "Weiter →". The warning sits
// in the foot row beside the button, so the screen keeps its height (and
// fits the smallest window) whether the warning shows or not.
#include "ui/screens/wipe_select_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engines/wipe_methods.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/clickable.h"
#include "ui/screens/method_cards.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {

const char* const SSD_WARNING_TEXT =
    "Diese Platte ist eine SSD: mehrfaches Überschreiben ist wegen Wear-Leveling nicht "
    "zuverlässig. Für echte Sicherheit: Vollverschlüsselung vor der Nutzung oder das "
    "Secure-Erase-Tool des Herstellers verwenden.";

WipeSelectScreen::WipeSelectScreen(const WipeSelectModel& model, WizardActions& actions,
                                   QWidget* parent)
    : QWidget(parent), actions_(actions) {
    WizardActions* a = &actions;
    ScreenFrame s = begin_screen(this, "wipe_select_screen");

    // 1-4: back link, head row, subtitle.
    s.column->addWidget(back_link(s.frame, [a] { a->back_to_start(); }), 0, Qt::AlignLeft);
    escape_goes_back(this, [a] { a->back_to_start(); });
    s.column->addSpacing(8);
    s.column->addWidget(
        head_row(s.frame, QStringLiteral("Platte sicher löschen"), HeadPill::danger));
    s.column->addSpacing(2);
    QLabel* subtitle =
        make_label(s.frame,
                   QStringLiteral("Alle Daten auf der gewählten Platte werden unwiederbringlich "
                                  "überschrieben."),
                   13, false, CORAL_TEXT);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    s.column->addWidget(subtitle);
    s.column->addSpacing(20);

    // 5: the tile across the full width, its card at the left.
    tile_ =
        _build_tile(s.frame, QStringLiteral("ZIEL"),
                    QStringLiteral("Wird unwiederbringlich überschrieben"), CORAL, CORAL_ICON_BG);
    add_bleeding_row(s.column, tile_, SHADOW_LG.pad);

    // 6-7: the section label and the method cards in equal columns.
    s.column->addSpacing(24);
    s.column->addWidget(make_label(s.frame, QStringLiteral("Methode"), 15, true, TEXT));
    s.column->addSpacing(10);
    QFrame* methods_row = transparent_frame(s.frame, "methods_row");
    make_choice_group(methods_row, QStringLiteral("Löschmethode"));
    auto* grid = new QGridLayout(methods_row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    int column = 0;
    for (const WipeMethod& m : WIPE_METHOD_LABELS()) {
        const std::string key = m.key;
        ShadowContainer* card =
            method_card(methods_row, key, [a, key] { a->pick_wipe_method(key); });
        grid->addWidget(card, 0, column);
        grid->setColumnStretch(column++, 1);
        cards_[key] = card;
    }
    add_bleeding_row(s.column, methods_row, SHADOW_SM.pad);

    // 8-9: the foot row: the SSD warning's holder, then "Weiter →" at the right end.
    s.column->addSpacing(16);
    QFrame* foot = transparent_frame(s.frame, "foot_row");
    auto* foot_row = new QHBoxLayout(foot);
    foot_row->setContentsMargins(0, 0, 0, 0);
    foot_row->setSpacing(16);
    QFrame* holder = transparent_frame(foot, "ssd_warn_wrap");
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    ssd_holder_ = holder;
    foot_row->addWidget(holder, 1);
    btn_continue_ = coral_button(foot, QStringLiteral("Weiter →"), 14, 180, 48, 24,
                                 [a] { a->to_wipe_confirm(); });
    btn_continue_->setObjectName(QStringLiteral("btn_continue"));
    foot_row->addWidget(btn_continue_, 0, Qt::AlignBottom);
    s.column->addWidget(foot);
    s.column->addStretch(1);

    update(model);
}

void WipeSelectScreen::update(const WipeSelectModel& model) {
    WizardActions* a = &actions_;
    fill_tile(tile_, TileFill{model.disks, model.target,
                              [a](const DiskSource& d) { a->pick_wipe_target(d); },
                              QStringLiteral("Platte wählen"), QStringLiteral("Platte wählen …"),
                              QStringLiteral("Systemplatte wird nie angezeigt")});
    for (auto& [key, card] : cards_) show_method_chosen(card, key == model.method);
    show_foot_warning(model.ssd, model.notice);
    btn_continue_->setEnabled(model.can_continue);
}

void WipeSelectScreen::show_foot_warning(bool ssd, const std::string& notice) {
    const QString text = !notice.empty() ? QString::fromStdString(notice)
                         : ssd           ? QString::fromUtf8(SSD_WARNING_TEXT)
                                         : QString();
    if (text == foot_shown_) return;
    foot_shown_ = text;
    // Nothing in the holder is on the call stack here (the pick came from the
    // picker), so its content can go at once.
    for (QWidget* child : ssd_holder_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    if (text.isEmpty()) return;
    WarningBoxLook look;
    look.radius = 16;
    look.icon_px = 20;
    look.icon_left = 18;
    look.icon_v = 12;
    look.text_px = 12;
    look.text_color = CORAL_TEXT;
    look.text_right = 18;
    look.text_v = 10;
    RoundedFrame* box = warning_box(ssd_holder_, text, look);
    const bool is_notice = !notice.empty();
    box->setObjectName(is_notice ? QStringLiteral("select_notice") : QStringLiteral("ssd_warning"));
    box->setAccessibleName(is_notice ? QStringLiteral("Hinweis") : QStringLiteral("SSD-Hinweis"));
    ssd_holder_->layout()->addWidget(box);
}

QWidget* WipeSelectScreen::first_focus() const {
    return btn_continue_->isEnabled() ? static_cast<QWidget*>(btn_continue_) : tile_;
}

}  // namespace velmora
