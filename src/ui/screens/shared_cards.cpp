// The shared pieces of the screens.
#include "ui/screens/shared_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

// Builds the pills, drive cards, figure cards, warning box and log shared by several screens,
// along with the functions that update them later. Builders give inner labels object names, and
// the setters find them again by these names, so a renamed label would silently stop updating.
// Cards on a shadow are a container around a visible card, with a pad between the two; the sizing
// functions add or remove this pad so that shadowed and plain cards line up.
struct PillLook {
    ColorPair surface;
    IconKind icon;
    ColorPair icon_color;
    const char* label;
    ColorPair label_color;
    bool bold;
};

QWidget* make_pill(QWidget* parent, const PillLook& look) {
    auto* pill = new RoundedFrame(parent, look.surface, 14);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    // The canvas is painted in the pill's own surface colour, so its square does not show behind
    // the icon. The icon's centre 7, 7 is half of 14.
    auto* canvas = new Canvas(pill, _c(look.surface), 14, 14);
    draw_icon(canvas, 7, 7, 14, look.icon, _c(look.icon_color));
    row->addWidget(canvas, 0, Qt::AlignVCenter);
    row->addWidget(make_label(pill, QString::fromUtf8(look.label), 12, look.bold, look.label_color),
                   0, Qt::AlignVCenter);
    // A fixed policy keeps the pill at the size of its content when the row around it has space to
    // spare.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// Shared by _stat_card, which sets the name, and val_lbl, which searches for it, so the two cannot
// drift apart.
const char* const VALUE_NAME = "val_lbl";

}  // namespace

QWidget* _lock_pill(QWidget* parent) {
    return make_pill(parent, {INDIGO_PILL_BG, IconKind::lock, INDIGO, "Systemplatte geschützt",
                              INDIGO_TEXT, false});
}

QWidget* _danger_pill(QWidget* parent) {
    return make_pill(
        parent, {CORAL_DANGER_BG, IconKind::warn_info, CORAL, "Unwiderruflich", CORAL_TEXT, true});
}

QWidget* _summary_card(QWidget* parent, const DiskSource& source, ColorPair accent,
                       ColorPair icon_bg, const QString& subtitle, bool danger, double radius,
                       const ShadowSpec& shadow) {
    // outer is what the caller places, card is what the content goes into. They are the same
    // widget for a danger card and differ for a shadowed one, where content laid out in outer
    // would miss the visible card.
    QWidget* outer = nullptr;
    QFrame* card = nullptr;
    ColorPair surface = CARD;
    ColorPair text = TEXT;
    if (danger) {
        // The danger card is flat with a border of 2; the shadow argument has no effect in this
        // branch.
        auto* frame = new RoundedFrame(parent, CORAL_DANGER_BG, radius, 2, CORAL_BORDER);
        outer = card = frame;
        surface = CORAL_DANGER_BG;
        text = CORAL_TEXT;
    } else {
        ShadowContainer* container =
            _make_shadow_container(parent, radius, shadow, CARD, CardOptions{1, BORDER, {}});
        outer = container;
        card = container->card;
    }

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(14);
    // The canvas background has to match the card's surface, otherwise the corners outside the
    // rounded icon square would show as a different colour.
    auto* icon = new Canvas(card, _c(surface), 44, 44);
    icon->setObjectName(QStringLiteral("icon_canvas"));
    draw_rounded_rect(icon, 0, 0, 44, 44, 13, _c(icon_bg));
    draw_disk_glyph(icon, 22, 22, 18, accent);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    QFrame* column = transparent_frame(card);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    QLabel* name =
        make_label(column, QString::fromStdString(short_name(source.display)), 16, true, text);
    name->setObjectName(QStringLiteral("name"));
    QLabel* size = make_label(
        column, QString::fromStdString(fmt_size(source.size)) + " · " + subtitle, 12, false, text);
    size->setObjectName(QStringLiteral("size_line"));
    // In a card taller than its content the two lines stay centred, as the icon does.
    lines->addStretch(1);
    lines->addWidget(name);
    lines->addWidget(size);
    lines->addStretch(1);
    // The text column takes the width left beside the icon, and pair_row relies on this width when
    // it has the labels cut.
    row->addWidget(column, 1);
    return outer;
}

ShadowContainer* _stat_card(QWidget* parent, const QString& label, const QString& value) {
    ShadowContainer* container =
        _make_shadow_container(parent, 18, SHADOW_SM, CARD, CardOptions{1, BORDER, {}});
    auto* column = new QVBoxLayout(container->card);
    // No side margins are needed, since both labels are centred.
    column->setContentsMargins(0, 14, 0, 14);
    column->setSpacing(2);
    QLabel* caption = make_label(container->card, label, 12, true, SUBTEXT);
    caption->setObjectName(QStringLiteral("label"));
    QLabel* val = make_label(container->card, value, 18, true, TEXT);
    val->setObjectName(QString::fromUtf8(VALUE_NAME));
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addWidget(val, 0, Qt::AlignHCenter);
    return container;
}

QLabel* val_lbl(QWidget* stat_card) {
    if (stat_card == nullptr) return nullptr;
    // The search covers all descendants, because the label sits in the inner card and not directly
    // in the container. It gives null if no such label exists.
    return stat_card->findChild<QLabel*>(QString::fromUtf8(VALUE_NAME));
}

void set_stat_value(QWidget* stat_card, const QString& value) {
    // A missing card or label makes this a no-op, so a report may arrive without the figure being
    // on screen.
    if (QLabel* label = val_lbl(stat_card)) label->setText(value);
}

void set_stat_label(QWidget* stat_card, const QString& label) {
    if (stat_card == nullptr) return;
    if (auto* caption = stat_card->findChild<QLabel*>(QStringLiteral("label"))) {
        if (caption->text() != label) caption->setText(label);
    }
}

QWidget* _done_check(QWidget* parent) {
    auto* circle = new RoundedFrame(parent, GREEN_DONE_TINT, 44);
    circle->setObjectName(QStringLiteral("check_circle"));
    // A side of 88 with a radius of 44 makes the rounded frame a full circle; the two must change
    // together.
    circle->setFixedSize(88, 88);
    auto* layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new Canvas(circle, _c(GREEN_DONE_TINT), 44, 44);
    check->setObjectName(QStringLiteral("check_canvas"));
    draw_icon(check, 22, 22, 44, IconKind::check_bold, _c(GREEN_DONE));
    layout->addWidget(check, 0, Qt::AlignCenter);
    return circle;
}

int natural_height(QWidget* card) {
    if (auto* c = dynamic_cast<ShadowContainer*>(card); c != nullptr && c->inset != nullptr) {
        // The container's own hint is bypassed: a card of 76 with a shadow pad of 20 needs 76 + 40
        // = 116. A container without an inset falls through to the plain hint.
        return c->card->sizeHint().height() + 2 * c->stretch_shadow.pad;
    }
    return card->sizeHint().height();
}

QGridLayout* pair_row(QWidget* left, QWidget* middle, int middle_h, QWidget* right) {
    // Long drive names are cut, so both cards keep half the row each.
    for (QWidget* card : {left, right}) {
        // The labels must already hold their final text, because elide_label keeps the text it
        // finds as the full one. Calling this twice on one card would attach a second cutter to
        // text that may already be cut.
        for (QLabel* label : card->findChildren<QLabel*>()) elide_label(label);
    }
    // A card on a shadow sits `pad` inside its container; a plain one gets
    // the same margin, so both visible cards are equally high and wide.
    auto pad_of = [](QWidget* card) {
        auto* c = dynamic_cast<ShadowContainer*>(card);
        return c != nullptr && c->inset != nullptr ? c->stretch_shadow.pad : 0;
    };
    const int pad = std::max(pad_of(left), pad_of(right));
    // The height of the visible faces, without shadow pads. Say the left card needs 116 with a pad
    // of 20, the right one 80 with none, and the middle 140: that gives 76, 80 and 140 - 40 = 100,
    // so both faces become 100 high.
    const int visible = std::max({natural_height(left) - 2 * pad_of(left),
                                  natural_height(right) - 2 * pad_of(right),
                                  middle->sizeHint().height() - 2 * pad});
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto place = [&](QWidget* card, int column) {
        const int own = pad_of(card);
        // Continuing that example, the left container is fixed at 140 and the right card at 100.
        card->setFixedHeight(visible + 2 * own);
        auto* cell = new QVBoxLayout();
        // The card with the smaller pad gets the difference as a margin: 20 around the plain card,
        // 0 around the shadowed one. Both cells are then 140 high and their faces align.
        cell->setContentsMargins(pad - own, pad - own, pad - own, pad - own);
        cell->addWidget(card);
        grid->addLayout(cell, 0, column);
    };
    place(left, 0);
    auto* cell = new QHBoxLayout();
    // middle_h is the horizontal margin on either side of the middle widget, not its height.
    cell->setContentsMargins(middle_h, 0, middle_h, 0);
    cell->addWidget(middle, 0, Qt::AlignCenter);
    grid->addLayout(cell, 0, 1, Qt::AlignCenter);
    place(right, 2);
    return grid;
}

StatRow stat_row(QWidget* parent, const std::vector<StatCell>& cells, const char* name) {
    StatRow out{transparent_frame(parent, name), {}};
    auto* grid = new QGridLayout(out.row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    int column = 0;
    for (const StatCell& cell : cells) {
        ShadowContainer* c = _stat_card(out.row, cell.label, cell.value);
        if (cell.name != nullptr) c->setObjectName(QLatin1String(cell.name));
        // Has to follow _stat_card, because the size is taken from the layout that it fills.
        fit_to_content(c);
        grid->addWidget(c, 0, column);
        // Equal stretch makes the cards share the row evenly. The index moves on here, after
        // addWidget has used it.
        grid->setColumnStretch(column++, 1);
        out.cards.push_back(c);
    }
    return out;
}

RoundedFrame* warning_box(QWidget* parent, const QString& text, const WarningBoxLook& look) {
    auto* box = new RoundedFrame(parent, CORAL_DANGER_BG, look.radius);
    box->setObjectName(QStringLiteral("warning_box"));
    auto* row = new QHBoxLayout(box);
    // The vertical margins are 0 because the icon and the text bring their own through separate
    // columns; whichever needs more height decides the height of the box.
    row->setContentsMargins(look.icon_left, 0, look.text_right, 0);
    row->setSpacing(look.icon_right);

    auto* icon_col = new QVBoxLayout();
    icon_col->setContentsMargins(0, look.icon_v, 0, look.icon_v);
    auto* canvas = new Canvas(box, _c(CORAL_DANGER_BG), look.icon_px, look.icon_px);
    canvas->setObjectName(QStringLiteral("warning_icon"));
    // Dividing by 2.0 keeps the half pixel: an icon of 17 is centred at 8.5, where integer
    // division would give 8.
    draw_icon(canvas, look.icon_px / 2.0, look.icon_px / 2.0, look.icon_px, IconKind::warn_info,
              _c(CORAL));
    icon_col->addWidget(canvas, 0, Qt::AlignCenter);
    row->addLayout(icon_col);

    auto* text_col = new QVBoxLayout();
    text_col->setContentsMargins(0, look.text_v, 0, look.text_v);
    QLabel* label = make_label(box, text, look.text_px, false, look.text_color);
    label->setObjectName(QStringLiteral("warning_text"));
    label->setWordWrap(true);
    // Limits the line length; longer text wraps and grows the box in height instead.
    label->setMaximumWidth(look.wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_col->addWidget(label);
    row->addLayout(text_col, 1);
    row->addStretch(0);  // width beyond the wrap stays right of the text
    return box;
}

void fit_to_content(ShadowContainer* container) {
    if (container == nullptr || container->card == nullptr) return;
    QLayout* layout = container->card->layout();
    // Without a layout there is no content to measure, so the container keeps its size. Call this
    // after the card has been filled.
    if (layout == nullptr) return;
    const int pad = container->stretch_shadow.pad;
    const QSize content = layout->sizeHint();
    // The pad counts twice in both directions: content of 120 by 70 with a pad of 10 requests 140
    // by 90.
    container->set_requested_size(QSize(content.width() + 2 * pad, content.height() + 2 * pad));
    // The minimum uses the layout's smallest size rather than its preferred one, so the card may
    // shrink in a low window but not below what its content needs.
    container->setMinimumHeight(layout->minimumSize().height() + 2 * pad);
}

QLabel* warning_text_of(QWidget* box) {
    return box ? box->findChild<QLabel*>(QStringLiteral("warning_text")) : nullptr;
}

QPlainTextEdit* make_log_box(QWidget* parent, const char* name) {
    auto* box = new QPlainTextEdit(parent);
    // The name has to be set before the style sheet is built below, since own_selector derives the
    // selector from the box.
    box->setObjectName(QString::fromUtf8(name));
    box->setReadOnly(true);
    box->setFixedHeight(80);
    box->setFont(ui_font(10, false, LOG_FONT));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFrameShape(QFrame::NoFrame);
    box->setAccessibleName(QStringLiteral("Protokoll"));
    // The style is passed as a function, not a finished string, so the colours can be worked out
    // again when the appearance mode changes.
    Themed::apply(box, [box] {
        return QString(
                   "%1 { background-color: %2; color: %3; border: none; border-radius: 14px; "
                   "padding: 4px 8px; }")
                   .arg(own_selector(box), css(CARD), css(SUBTEXT)) +
               slim_scroll_bar_css(8, 8);
    });
    return box;
}

void append_log(QPlainTextEdit* box, const QString& text) {
    if (box == nullptr) return;
    // A separate cursor leaves the box's own cursor and any selected text alone. Read-only mode
    // blocks typing by the user, not edits to the document.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    // The text goes in exactly as given, without an added line break, so the caller has to supply
    // one to start a new line.
    end.insertText(text);
    // Jumps to the newest text after each append, even if the user had scrolled up.
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

}  // namespace velmora
