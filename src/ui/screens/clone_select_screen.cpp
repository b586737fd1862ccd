// The clone selection screen: mode toggle (whole disk or partition), the
// source and target tiles with the arrow between them, and "Weiter →".
#include "ui/screens/clone_select_screen.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

QPushButton* toggle_button(QWidget* parent, const QString& text, std::function<void()> on_click) {
    QPushButton* b =
        make_button(parent, text, ui_font(13, true), ButtonLook{}, 150, 36, std::move(on_click));
    return b;
}

}  // namespace

CloneSelectScreen::CloneSelectScreen(const CloneSelectModel& model, WizardActions& actions,
                                     QWidget* parent)
    : QWidget(parent), actions_(actions) {
    WizardActions* a = &actions;
    ScreenFrame s = begin_screen(this, "clone_select_screen");
    QFrame* screen = s.frame;
    QVBoxLayout* column = s.column;

    // 2. Back link.
    column->addWidget(back_link(screen, [a] { a->back_to_start(); }), 0, Qt::AlignLeft);
    escape_goes_back(this, [a] { a->back_to_start(); });
    column->addSpacing(8);

    // 3. Head row: title and lock pill.
    column->addWidget(head_row(screen, QStringLiteral("Was möchtest du klonen?"), HeadPill::lock));

    // 4. Subtitle.
    column->addSpacing(2);
    column->addWidget(make_label(
        screen, QStringLiteral("Wähle Quelle und Ziel — beides lässt sich jederzeit ändern."), 13,
        false, SUBTEXT));
    column->addSpacing(20);

    // 5. Mode toggle.
    auto* toggle = new RoundedFrame(screen, CARD, 22);
    toggle->setFixedSize(320, 44);
    auto* toggle_row = new QHBoxLayout(toggle);
    toggle_row->setContentsMargins(4, 4, 4, 4);
    toggle_row->setSpacing(4);
    btn_mode_disk_ = toggle_button(toggle, QStringLiteral("Ganze Platte"),
                                   [a] { a->set_mode(CloneMode::disk); });
    btn_mode_part_ = toggle_button(toggle, QStringLiteral("Partition"),
                                   [a] { a->set_mode(CloneMode::partition); });
    toggle_row->addWidget(btn_mode_disk_);
    toggle_row->addWidget(btn_mode_part_);
    // One of the two stays pressed: a click on the pressed one keeps it so.
    auto* group = new QButtonGroup(toggle);
    group->setExclusive(true);
    group->addButton(btn_mode_disk_);
    group->addButton(btn_mode_part_);
    toggle_row->addStretch(1);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    style_mode_toggle(model.mode);

    // 6. Tiles row: source, arrow, target.
    column->addSpacing(28);
    auto* tiles = new QGridLayout();
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setHorizontalSpacing(0);
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(2, 1);
    DriveTile* src_tile = _build_tile(screen, QStringLiteral("QUELLE"),
                                      QStringLiteral("Wird nur gelesen"), INDIGO, INDIGO_TINT);
    src_tile->setObjectName(QStringLiteral("src_tile"));
    DriveTile* dst_tile =
        _build_tile(screen, QStringLiteral("ZIEL"), QStringLiteral("Wird komplett überschrieben"),
                    CORAL, CORAL_ICON_BG);
    dst_tile->setObjectName(QStringLiteral("dst_tile"));
    // Both tiles fill their half of the row, so the arrow stays in the middle.
    for (DriveTile* tile : {src_tile, dst_tile}) _stretch_width(tile->container);
    auto* arrow = new Canvas(screen, _c(BG), 60, 200);
    arrow->setObjectName(QStringLiteral("tile_arrow"));
    draw_icon(arrow, 30, 100, 32, IconKind::arrow, _c(CHEVRON));
    auto* arrow_cell = new QHBoxLayout();
    arrow_cell->setContentsMargins(6, 0, 6, 0);
    arrow_cell->addWidget(arrow, 0, Qt::AlignCenter);
    tiles->addWidget(src_tile, 0, 0);
    tiles->addLayout(arrow_cell, 0, 1, Qt::AlignCenter);
    tiles->addWidget(dst_tile, 0, 2);
    QFrame* tiles_row = transparent_frame(screen, "tiles_row");
    tiles_row->setLayout(tiles);
    add_bleeding_row(column, tiles_row, SHADOW_LG.pad);
    src_tile_ = src_tile;
    dst_tile_ = dst_tile;

    // 7. Foot row: info and "Weiter →".
    column->addSpacing(20);
    auto* foot = new QHBoxLayout();
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(0);
    auto* info = new Canvas(screen, _c(BG), 16, 16);
    draw_icon(info, 8, 8, 16, IconKind::info, _c(CHEVRON));
    foot->addWidget(info, 0, Qt::AlignVCenter);
    foot->addSpacing(8);
    // The note wraps, so that a long notice in its place keeps the button in view.
    foot_note_ = make_label(screen, QString(), 13, false, SUBTEXT);
    foot_note_->setObjectName(QStringLiteral("foot_note"));
    foot_note_->setWordWrap(true);
    foot->addWidget(foot_note_, 1, Qt::AlignVCenter);
    foot->addSpacing(16);
    btn_continue_ = indigo_button(screen, QStringLiteral("Weiter →"), 14, 180, 48, 24,
                                  [a] { a->to_confirm(); });
    btn_continue_->setObjectName(QStringLiteral("btn_continue"));
    foot->addWidget(btn_continue_, 0, Qt::AlignVCenter);
    column->addLayout(foot);
    column->addStretch(1);

    // Tab runs top to bottom: back link, mode toggle, source, target, "Weiter →".
    update(model);  // the first frame already shows the fill
}

QWidget* CloneSelectScreen::first_focus() const {
    if (btn_continue_->isEnabled()) return btn_continue_;
    return src_tile_->filled() ? static_cast<QWidget*>(dst_tile_) : src_tile_;
}

void CloneSelectScreen::style_mode_toggle(CloneMode mode) {
    const struct {
        QPushButton* button;
        CloneMode mode;
    } buttons[] = {{btn_mode_disk_, CloneMode::disk}, {btn_mode_part_, CloneMode::partition}};
    for (const auto& b : buttons) {
        const bool active = mode == b.mode;
        const ButtonLook look =
            active ? ButtonLook{INDIGO_FACE, INDIGO_DARK, ColorPair::same(WHITE), 18}
                   : ButtonLook{CLEAR_FACE, BG, SUBTEXT, 18};
        set_button_look(b.button, look);
        // Screen readers hear a pair of toggle buttons, one of them pressed.
        b.button->setCheckable(true);
        b.button->setChecked(active);
    }
}

void CloneSelectScreen::update(const CloneSelectModel& model) {
    WizardActions* a = &actions_;
    fill_tile(
        src_tile_,
        TileFill{model.sources, model.src, [a](const DiskSource& d) { a->pick_source(d); },
                 QStringLiteral("Quelle wählen"), QStringLiteral("Quelle wählen …"), QString()});
    fill_tile(dst_tile_,
              TileFill{model.targets, model.dst, [a](const DiskSource& d) { a->pick_target(d); },
                       QStringLiteral("Ziel wählen"), QStringLiteral("Ziel wählen …"),
                       QStringLiteral("Muss ausreichend groß sein")});
    btn_continue_->setEnabled(model.can_continue);
    const bool notice = !model.notice.empty();
    foot_note_->setText(notice
                            ? QString::fromStdString(model.notice)
                            : QStringLiteral("Deine %1-Systemplatte taucht hier nie als Ziel auf.")
                                  .arg(QString::fromStdString(model.os_name)));
    set_label_color(foot_note_, notice ? CORAL_TEXT : SUBTEXT);
    foot_note_->setAccessibleName(notice ? QStringLiteral("Hinweis: ") + foot_note_->text()
                                         : foot_note_->text());
}

}  // namespace velmora
