// The clone selection screen: mode toggle (whole disk or partition), the
// source and target tiles with the arrow between them, and "Weiter →".
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/themed.h"
#include "ui/screens/clickable.h"
#include "ui/screens/clone_look.h"
#include "ui/screens/clone_select.h"
#include "ui/screens/components.h"
#include "ui/screens/drive_tile.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"

namespace velmora {
namespace {

// Builds the view in which a source and a target are picked, and holds the functions that refresh
// it. render_select creates the widgets and stores those that change in App fields;
// style_mode_toggle, fill_tiles and update_continue_state then work on these fields, so the fields
// must be set before they run. The drive lists become display-and-drive pairs that keep their
// order and any duplicate names. A pick is written to app.src or app.dst, and these two decide
// whether the continue button is enabled.
OptionMap option_map(const std::vector<DiskSource>& list) {
    OptionMap map;
    map.reserve(list.size());
    for (const DiskSource& d : list) map.emplace_back(d.display, d);
    return map;
}

QPushButton* toggle_button(QWidget* parent, const QString& text, std::function<void()> on_click) {
    // The default look is a placeholder: which button is active is unknown here, and
    // style_mode_toggle sets the real look once both exist.
    QPushButton* b =
        make_button(parent, text, ui_font(13, true), ButtonLook{}, 150, 36, std::move(on_click));
    return b;
}

}  // namespace

void render_select(App& app) {
    App* a = &app;
    QFrame* screen = transparent_frame(app.stage, "clone_select_screen");
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(0);

    // 2. Back link.
    QLabel* back = make_label(screen, QStringLiteral("← Anderen Modus wählen"), 12, false, SUBTEXT);
    back->setObjectName(QStringLiteral("back_link"));
    make_clickable(
        back, {back}, [a] { a->_back_to_start(); }, back->text());
    // Left alignment keeps the label at the width of its text; otherwise it would fill the row and
    // empty space beside it would be clickable too.
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addSpacing(10);

    // 3. Head row: title and lock pill.
    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(make_label(screen, QStringLiteral("Was möchtest du klonen?"), 26, true, TEXT),
                    0, Qt::AlignVCenter);
    head->addStretch(1);
    head->addWidget(_lock_pill(screen), 0, Qt::AlignVCenter);
    column->addLayout(head);

    // 4. Subtitle.
    column->addSpacing(2);
    column->addWidget(make_label(
        screen, QStringLiteral("Wähle Quelle und Ziel — beides lässt sich jederzeit ändern."), 13,
        false, SUBTEXT));
    column->addSpacing(20);

    // 5. Mode toggle.
    auto* toggle = new RoundedFrame(screen, CARD, 22);
    // The contents fit exactly in height and with a little room in width: 4 + 36 + 4 is 44, and 4
    // + 150 + 4 + 150 + 4 is 312, which leaves 8 for the stretch at the end. The radius of 22 is
    // half the height and gives round ends; a change of height needs a matching radius.
    toggle->setFixedSize(320, 44);
    auto* toggle_row = new QHBoxLayout(toggle);
    toggle_row->setContentsMargins(4, 4, 4, 4);
    toggle_row->setSpacing(4);
    app.btn_mode_disk =
        toggle_button(toggle, QStringLiteral("Ganze Platte"), [a] { a->_set_mode("disk"); });
    app.btn_mode_part =
        toggle_button(toggle, QStringLiteral("Partition"), [a] { a->_set_mode("partition"); });
    toggle_row->addWidget(app.btn_mode_disk);
    toggle_row->addWidget(app.btn_mode_part);
    toggle_row->addStretch(1);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    // Must come after both buttons are stored, since style_mode_toggle reaches them through the
    // App and skips a null one.
    style_mode_toggle(app);

    // 6. Tiles row: source, arrow, target.
    column->addSpacing(28);
    auto* tiles = new QGridLayout();
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setHorizontalSpacing(0);
    // The outer columns share the spare width equally, while the arrow column keeps its own width
    // of 72: the 60 wide canvas plus 6 on either side.
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(2, 1);
    DriveTile* src_tile = _build_tile(app, screen, QStringLiteral("QUELLE"),
                                      QStringLiteral("Wird nur gelesen"), INDIGO, INDIGO_TINT);
    src_tile->setObjectName(QStringLiteral("src_tile"));
    DriveTile* dst_tile =
        _build_tile(app, screen, QStringLiteral("ZIEL"),
                    QStringLiteral("Wird komplett überschrieben"), CORAL, CORAL_ICON_BG);
    dst_tile->setObjectName(QStringLiteral("dst_tile"));
    // The canvas takes finished colours from _c, not palette pairs, so they are those of the mode
    // in force when the screen is built. The icon is centred at 30, 100, half of 60 by 200.
    auto* arrow = new Canvas(screen, _c(BG), 60, 200);
    arrow->setObjectName(QStringLiteral("tile_arrow"));
    draw_icon(arrow, 30, 100, 32, "arrow", _c(CHEVRON));
    auto* arrow_cell = new QHBoxLayout();
    arrow_cell->setContentsMargins(6, 0, 6, 0);
    arrow_cell->addWidget(arrow, 0, Qt::AlignCenter);
    tiles->addWidget(src_tile, 0, 0);
    tiles->addLayout(arrow_cell, 0, 1, Qt::AlignCenter);
    tiles->addWidget(dst_tile, 0, 2);
    column->addLayout(tiles);
    // fill_tiles reads the tiles from these fields, so they are set before it is called at the
    // end.
    app.src_tile = src_tile;
    app.dst_tile = dst_tile;

    // 7. Foot row: info and "Weiter →".
    column->addSpacing(20);
    auto* foot = new QHBoxLayout();
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(0);
    auto* info = new Canvas(screen, _c(BG), 16, 16);
    draw_icon(info, 8, 8, 16, "info", _c(CHEVRON));
    foot->addWidget(info, 0, Qt::AlignVCenter);
    foot->addSpacing(8);
    foot->addWidget(make_label(screen,
                               QStringLiteral("Deine Windows-Systemplatte taucht hier nie als Ziel "
                                              "auf."),
                               13, false, SUBTEXT),
                    0, Qt::AlignVCenter);
    foot->addStretch(1);
    app.btn_continue = make_button(screen, QStringLiteral("Weiter →"), ui_font(14, true),
                                   ButtonLook{INDIGO, INDIGO_DARK, ColorPair::same(WHITE), 24}, 180,
                                   48, [a] { a->_to_confirm(); });
    // Renaming after construction does no harm, because the button's style sheet selects by type
    // and not by object name.
    app.btn_continue->setObjectName(QStringLiteral("btn_continue"));
    foot->addWidget(app.btn_continue, 0, Qt::AlignVCenter);
    column->addLayout(foot);
    column->addStretch(1);

    // The stage must already have a layout; it is used here without a check.
    app.stage->layout()->addWidget(screen);
    fill_tiles(app);  // the first frame already shows the fill
}

void style_mode_toggle(App& app) {
    const struct {
        QPushButton* button;
        const char* mode;
    } buttons[] = {{app.btn_mode_disk, "disk"}, {app.btn_mode_part, "partition"}};
    for (const auto& b : buttons) {
        // A button that was not built is skipped, so the other one still gets its look.
        if (b.button == nullptr) continue;
        // If app.mode matches neither entry, both buttons get the inactive look.
        const bool active = app.mode == b.mode;
        // The radius of 18 is half the button height of 36, so the active face follows the round
        // ends of the frame around it.
        const ButtonLook look = active ? ButtonLook{INDIGO, INDIGO_DARK, ColorPair::same(WHITE), 18}
                                       : ButtonLook{CLEAR_FACE, BG, SUBTEXT, 18};
        set_button_look(b.button, look);
        // Colour alone does not reach a screen reader, so the active button is described as
        // chosen; the empty string removes that description when the mode changes.
        b.button->setAccessibleDescription(active ? QStringLiteral("gewählt") : QString());
    }
}

void fill_tiles(App& app) {
    App* a = &app;
    app._src_map = option_map(app.sources());
    // The target list is requested separately with exclude_target set, so the two lists can differ
    // and must not be swapped or shared.
    app._dst_map = option_map(app.sources(/*exclude_target=*/true));
    fill_tile(
        app.src_tile,
        TileFill{app._src_map, app.src, [a](const DiskSource& d) { a->src = d; },
                 QStringLiteral("Quelle wählen"), QStringLiteral("Quelle wählen …"), QString()});
    fill_tile(app.dst_tile,
              TileFill{app._dst_map, app.dst, [a](const DiskSource& d) { a->dst = d; },
                       QStringLiteral("Ziel wählen"), QStringLiteral("Ziel wählen …"),
                       QStringLiteral("Muss ausreichend groß sein")});
    // Comes last so that a selection already held in the App is reflected in the button as soon as
    // the tiles are filled.
    update_continue_state(app);
}

void update_continue_state(App& app) {
    if (!app.btn_continue) return;
    // The order matters: both drives are tested before either is dereferenced. With a source but
    // no target the button is off; with both set it is on unless same_drive reports that they are
    // one drive.
    app.btn_continue->setEnabled(app.src && app.dst && !app.src->same_drive(*app.dst));
}

}  // namespace velmora
