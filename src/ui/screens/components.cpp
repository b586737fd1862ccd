// Pills, summary cards and stat cards.
#include "ui/screens/components.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "inventory/drive_names.h"
#include "inventory/fmt_size.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/widgets.h"

namespace velmora {
namespace {

struct PillLook {
    ColorPair surface;
    std::string_view icon;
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
    auto* canvas = new Canvas(pill, _c(look.surface), 14, 14);
    draw_icon(canvas, 7, 7, 14, look.icon, _c(look.icon_color));
    row->addWidget(canvas, 0, Qt::AlignVCenter);
    row->addWidget(make_label(pill, QString::fromUtf8(look.label), 12, look.bold, look.label_color),
                   0, Qt::AlignVCenter);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

const char* const VALUE_NAME = "val_lbl";

}  // namespace

QWidget* _lock_pill(QWidget* parent) {
    return make_pill(parent,
                     {INDIGO_PILL_BG, "lock", INDIGO, "Systemplatte geschützt", INDIGO, false});
}

QWidget* _danger_pill(QWidget* parent) {
    return make_pill(parent,
                     {CORAL_DANGER_BG, "warn_info", CORAL, "Unwiderruflich", CORAL_TEXT, true});
}

QWidget* _summary_card(QWidget* parent, const DiskSource& source, ColorPair accent,
                       ColorPair icon_bg, const QString& subtitle, bool danger, double radius,
                       const ShadowSpec& shadow) {
    QWidget* outer = nullptr;
    QFrame* card = nullptr;
    ColorPair surface = CARD;
    ColorPair text = TEXT;
    if (danger) {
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
    lines->addWidget(name);
    lines->addWidget(size);
    lines->addStretch(1);  // the two lines sit at the top of a taller card
    row->addWidget(column, 1);
    return outer;
}

ShadowContainer* _stat_card(QWidget* parent, const QString& label, const QString& value) {
    ShadowContainer* container =
        _make_shadow_container(parent, 18, SHADOW_SM, CARD, CardOptions{1, BORDER, {}});
    auto* column = new QVBoxLayout(container->card);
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
    return stat_card->findChild<QLabel*>(QString::fromUtf8(VALUE_NAME));
}

void set_stat_value(QWidget* stat_card, const QString& value) {
    if (QLabel* label = val_lbl(stat_card)) label->setText(value);
}

QWidget* _done_check(QWidget* parent) {
    auto* circle = new RoundedFrame(parent, GREEN_DONE_TINT, 44);
    circle->setObjectName(QStringLiteral("check_circle"));
    circle->setFixedSize(88, 88);
    auto* layout = new QVBoxLayout(circle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new Canvas(circle, _c(GREEN_DONE_TINT), 44, 44);
    check->setObjectName(QStringLiteral("check_canvas"));
    draw_icon(check, 22, 22, 44, "check_bold", _c(GREEN_DONE));
    layout->addWidget(check, 0, Qt::AlignCenter);
    return circle;
}

}  // namespace velmora
