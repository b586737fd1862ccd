// DriveTile: building a tile, its click, and the fill rule.
#include "ui/screens/drive_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clickable.h"
#include "ui/screens/drive_picker.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

// Builds a drive tile with placeholder texts and blank canvases, then lets fill_tile give it data
// and its look. The tile's public members are the shared state: fill_tile writes them, and a click
// reads them to open the picker. The click itself does not redraw the tile, so a new choice shows
// after fill_tile has run again with it as the current drive. The same widgets are reused on every
// fill, which is why each one is reset there.
constexpr int CARD_W = 340;
constexpr int CARD_H = 210;
constexpr int TITLE_WRAP = 290;

}  // namespace

// Keeps the order of the drives, which becomes the row order in the picker. Entries are appended
// without a key check, so two drives with the same display text both stay.
OptionMap option_map(const std::vector<DiskSource>& drives) {
    OptionMap map;
    map.reserve(drives.size());
    for (const DiskSource& d : drives) map.emplace_back(d.display, d);
    return map;
}

// The label serves as visible caption, as the start of the accessible name and as the picker title
// until fill_tile replaces the latter.
DriveTile::DriveTile(QWidget* parent, const QString& label, const QString& hint,
                     ColorPair accent_in, ColorPair tint_in)
    : QWidget(parent), accent(accent_in), tint(tint_in), picker_title(label), caption_(label) {
    setObjectName(QStringLiteral("drive_tile"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    container = _elevated(this, CARD_W, CARD_H, 26, SHADOW_LG);
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(container);

    RoundedFrame* c = container->card;
    auto* column = new QVBoxLayout(c);
    // No bottom margin: the stretch at the end of the column takes up the spare height, keeping
    // the texts together at the top.
    column->setContentsMargins(22, 22, 22, 0);
    column->setSpacing(0);

    QFrame* top = transparent_frame(c);
    auto* top_row = new QHBoxLayout(top);
    top_row->setContentsMargins(0, 0, 0, 0);
    icon_canvas = new Canvas(top, _c(CARD), 52, 52);
    icon_canvas->setObjectName(QStringLiteral("icon_canvas"));
    chevron_canvas = new Canvas(top, _c(CARD), 18, 18);
    chevron_canvas->setObjectName(QStringLiteral("chevron_canvas"));
    top_row->addWidget(icon_canvas, 0, Qt::AlignLeft | Qt::AlignTop);
    top_row->addStretch(1);
    top_row->addWidget(chevron_canvas, 0, Qt::AlignRight | Qt::AlignTop);
    column->addWidget(top);

    column->addSpacing(14);
    label_lbl = make_label(c, label, 11, true, SUBTEXT);
    label_lbl->setObjectName(QStringLiteral("label_lbl"));
    column->addWidget(label_lbl);

    title_lbl = make_label(c, QStringLiteral("Wählen …"), 20, true, TEXT);
    title_lbl->setObjectName(QStringLiteral("title_lbl"));
    title_lbl->setWordWrap(true);
    // At the card width of 340, the two side margins of 22 leave 296, so the limit of 290 fits; on
    // a wider card the title still wraps at 290.
    title_lbl->setMaximumWidth(TITLE_WRAP);
    title_lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(title_lbl);

    column->addSpacing(2);
    sub_lbl = make_label(c, hint, 13, false, SUBTEXT);
    sub_lbl->setObjectName(QStringLiteral("sub_lbl"));
    column->addWidget(sub_lbl);
    column->addStretch(1);

    // The whole card (not the shadow margin) opens the picker with the values
    // the tile holds at the moment of the click.
    // The focus ring follows the card; only the card reacts to the mouse.
    make_clickable(
        this, with_descendants(c),
        [this] {
            // Reads the members through this when clicked, so a later fill needs no new handler.
            // The picker copies the drives and callbacks it needs, so refilling the tile leaves an
            // open picker's rows as they were.
            _open_disk_picker(*window(), opts, current, on_pick, accent, picker_title, on_picked);
        },
        caption_ + ": " + title_lbl->text(), sub_lbl->text(), 26, c);
}

RoundedFrame* DriveTile::card() const {
    return container->card;
}

DriveTile* _build_tile(QWidget* parent, const QString& label, const QString& hint, ColorPair accent,
                       ColorPair tint) {
    return new DriveTile(parent, label, hint, accent, tint);
}

// Takes the fill by value and moves its parts into the tile. The prompt and hint are used only
// when there is no current drive. A null tile is ignored.
void fill_tile(DriveTile* tile, TileFill fill) {
    if (tile == nullptr) return;
    tile->opts = std::move(fill.opts);
    // An empty callback becomes one that does nothing, so on_pick can be called without a test;
    // on_picked may stay empty, as the picker checks it.
    tile->on_pick = fill.on_pick ? std::move(fill.on_pick) : PickFn([](const DiskSource&) {});
    tile->current = std::move(fill.current);
    tile->picker_title = std::move(fill.picker_title);
    tile->on_picked = std::move(fill.on_picked);

    // Asks the tile rather than the fill, whose value has just been moved from.
    const bool chosen = tile->current.has_value();
    const std::string surface = _c(chosen ? CARD : EMPTY_BG);
    for (Canvas* canvas : {tile->icon_canvas, tile->chevron_canvas}) {
        canvas->set_background(surface);
        // The canvases outlive each fill, so the old icon must go before the new one is drawn over
        // the same area.
        canvas->clear();
    }
    draw_icon(tile->chevron_canvas, 9, 9, 18, IconKind::chevron_down, _c(CHEVRON));

    if (chosen) {
        _set_elevated(tile->container, "shadow");
        // The tinted square comes first because the glyph lies on top of it, centred at 26 in the
        // 52-pixel canvas.
        draw_rounded_rect(tile->icon_canvas, 0, 0, 52, 52, 16, _c(tile->tint));
        draw_disk_glyph(tile->icon_canvas, 26, 26, 21, tile->accent);
        tile->title_lbl->setText(QString::fromStdString(short_name(tile->current->display)));
        set_label_color(tile->title_lbl, TEXT);
        tile->sub_lbl->setText(QString::fromStdString(fmt_size(tile->current->size)));
        set_label_color(tile->sub_lbl, SUBTEXT);
    } else {
        // Without a drive the card gets the dashed look, which goes with the EMPTY_BG surface
        // already set on the canvases.
        _set_elevated(tile->container, "dashed");
        draw_rounded_rect(tile->icon_canvas, 0, 0, 52, 52, 16, _c(EMPTY_ICON_BG));
        draw_disk_glyph(tile->icon_canvas, 26, 26, 21, EMPTY_ICON_FG);
        tile->title_lbl->setText(fill.prompt);
        set_label_color(tile->title_lbl, SUBTEXT);
        tile->sub_lbl->setText(fill.hint);
        set_label_color(tile->sub_lbl, SUBTEXT);
    }
    // Comes last because it reads the texts set in the branches above; otherwise screen readers
    // would get those of the previous fill. Caption "A" and title "B" give "A: B".
    tile->setAccessibleName(tile->label_lbl->text() + ": " + tile->title_lbl->text());
    tile->setAccessibleDescription(tile->sub_lbl->text());
}

}  // namespace velmora
