// Wipe selection screen: the disk to wipe on one drive tile, the three method
// cards, the SSD warning where it applies, and "Weiter →".
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

#include "app/app.h"
#include "engines/wipe_methods.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/clickable.h"
#include "ui/screens/drive_tile.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"
#include "ui/screens/wipe_common.h"
#include "ui/screens/wipe_select.h"

namespace velmora {
namespace {

// The label in a frame of its size: screen readers see the frame as a
// button (a bare label stays static text to them).
QWidget* back_link(App& app, QWidget* parent) {
    const QString text = QStringLiteral("← Anderen Modus wählen");
    QFrame* link = transparent_frame(parent, "back_link");
    auto* layout = new QHBoxLayout(link);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = make_label(link, text, 12, false, SUBTEXT);
    layout->addWidget(label);
    App* owner = &app;
    make_clickable(
        link, {link, label}, [owner] { owner->_back_to_start(); }, text,
        QStringLiteral("Zurück zur Wahl zwischen Klonen und Löschen"));
    return link;
}

}  // namespace

const char* const SSD_WARNING_TEXT =
    "Diese Platte ist eine SSD: mehrfaches Überschreiben ist wegen Wear-Leveling nicht "
    "zuverlässig. Für echte Sicherheit: Vollverschlüsselung vor der Nutzung oder das "
    "Secure-Erase-Tool des Herstellers verwenden.";

void render_wipe_select(App& app) {
    App* a = &app;
    WipeScreen s = begin_wipe_screen(app, "wipe_select_screen", /*scrollable=*/true);

    // 1-4: back link, head row, subtitle.
    s.column->addWidget(back_link(app, s.frame), 0, Qt::AlignLeft);
    s.column->addSpacing(10);
    s.column->addWidget(wipe_head_row(s.frame, QStringLiteral("Platte sicher löschen")));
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
    DriveTile* tile =
        _build_tile(app, s.frame, QStringLiteral("ZIEL"),
                    QStringLiteral("Wird unwiederbringlich überschrieben"), CORAL, CORAL_ICON_BG);
    app.wipe_tile = tile;
    fill_wipe_tile(app);
    s.column->addWidget(tile);

    // 6-7: the section label and the three method cards in equal columns.
    s.column->addSpacing(24);
    s.column->addWidget(make_label(s.frame, QStringLiteral("Methode"), 15, true, TEXT));
    s.column->addSpacing(10);
    QFrame* methods_row = transparent_frame(s.frame, "methods_row");
    auto* grid = new QGridLayout(methods_row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    app._wipe_method_cards.clear();
    int column = 0;
    for (const WipeMethod& m : WIPE_METHOD_LABELS()) {
        ShadowContainer* card = method_card(app, methods_row, method_card_title(m.key),
                                            method_card_description(m.key), m.key);
        grid->addWidget(card, 0, column);
        grid->setColumnStretch(column++, 1);
        app._wipe_method_cards[m.key] = card;
    }
    refresh_method_cards(app);
    s.column->addWidget(methods_row);

    // 8: the holder of the SSD warning.
    s.column->addSpacing(16);
    QFrame* holder = transparent_frame(s.frame, "ssd_warn_wrap");
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    app.ssd_warn_wrap = holder;
    refresh_ssd_warning(app);
    s.column->addWidget(holder);

    // 9: the foot row with "Weiter →" at the right end.
    s.column->addSpacing(24);
    QFrame* foot = transparent_frame(s.frame);
    auto* foot_row = new QHBoxLayout(foot);
    foot_row->setContentsMargins(0, 0, 0, 0);
    foot_row->addStretch(1);
    QPushButton* next = coral_button(foot, QStringLiteral("Weiter →"), 14, 180, 48, 24,
                                     [a] { a->_to_wipe_confirm(); });
    foot_row->addWidget(next);
    app.btn_wipe_continue = next;
    s.column->addWidget(foot);
    end_wipe_screen(s);  // spare height below the foot, never above it

    app._update_wipe_continue_state();
}

void fill_wipe_tile(App& app) {
    if (!app.wipe_tile) return;
    OptionMap options;
    for (DiskSource& d : app.disk_sources(/*exclude_boot=*/true)) {
        std::string display = d.display;
        options.emplace_back(std::move(display), std::move(d));
    }
    App* owner = &app;
    fill_tile(app.wipe_tile.data(),
              TileFill{std::move(options), app.wipe_target,
                       [owner](const DiskSource& d) { owner->_pick_wipe_target(d); },
                       QStringLiteral("Platte wählen"), QStringLiteral("Platte wählen …"),
                       QStringLiteral("Systemplatte wird nie angezeigt"),
                       [owner] { on_wipe_target_picked(*owner); }});
}

void on_wipe_target_picked(App& app) {
    fill_wipe_tile(app);
    refresh_ssd_warning(app);
    app._update_wipe_continue_state();
}

void refresh_ssd_warning(App& app) {
    QWidget* holder = app.ssd_warn_wrap.data();
    if (holder == nullptr) return;
    // Nothing in the holder is on the call stack here (the pick came from the
    // picker), so its content can go at once.
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    if (!app.wipe_target) return;
    const std::optional<std::int64_t> number = app.wipe_target->number();
    std::string media;
    if (number && *number >= 0 && *number <= std::numeric_limits<int>::max()) {
        const auto it = app.disk_media.find(static_cast<int>(*number));
        if (it != app.disk_media.end()) media = it->second;
    }
    if (media != "SSD") return;
    WarningBoxLook look;
    look.radius = 16;
    look.icon_px = 20;
    look.icon_left = 18;
    look.icon_v = 14;
    look.text_px = 12;
    look.text_color = CORAL_TEXT;
    look.text_right = 18;
    look.text_v = 12;
    RoundedFrame* box = warning_box(holder, QString::fromUtf8(SSD_WARNING_TEXT), look);
    box->setObjectName(QStringLiteral("ssd_warning"));
    box->setAccessibleName(QStringLiteral("SSD-Hinweis"));
    holder->layout()->addWidget(box);
}

}  // namespace velmora
