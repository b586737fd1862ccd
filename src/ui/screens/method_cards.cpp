// The method cards: how one is built, and the highlight of the chosen one.
#include "ui/screens/method_cards.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include "engines/wipe_methods.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clickable.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

constexpr int TEXT_WRAP = 230;
constexpr int BORDER_W = 2;
constexpr int INNER_H = 16, INNER_V = 14;

QLabel* wrapped_label(QWidget* parent, const QString& text, int px, bool bold, ColorPair color,
                      const char* name) {
    QLabel* label = make_label(parent, text, px, bold, color);
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    label->setMaximumWidth(TEXT_WRAP);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

QString method_card_title(const std::string& key) {
    const WipeMethod* m = find_wipe_method(key);
    return m ? QString::fromStdString(m->label + m->card_suffix) : QString::fromStdString(key);
}

QString method_card_description(const std::string& key) {
    const WipeMethod* m = find_wipe_method(key);
    return m ? QString::fromStdString(m->card_line) : QString();
}

ShadowContainer* method_card(QWidget* parent, const std::string& key,
                             std::function<void()> on_pick) {
    const QString title = method_card_title(key);
    const QString desc = method_card_description(key);
    ShadowContainer* container = _make_shadow_container(
        parent, 18, SHADOW_SM, CARD, CardOptions{BORDER_W, BORDER, Qt::PointingHandCursor});
    container->setObjectName(QStringLiteral("method_card_") + QString::fromStdString(key));
    container->setProperty("key", QString::fromStdString(key));
    container->setProperty("description", desc);

    auto* card_layout = new QVBoxLayout(container->card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    QFrame* inner = transparent_frame(container->card);
    card_layout->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(INNER_H, INNER_V, INNER_H, INNER_V);
    column->setSpacing(0);
    QLabel* title_lbl = wrapped_label(inner, title, 13, true, TEXT, "title_lbl");
    QLabel* desc_lbl = wrapped_label(inner, desc, 11, false, SUBTEXT, "description");
    column->addWidget(title_lbl);
    column->addSpacing(2);
    column->addWidget(desc_lbl);
    column->addStretch(1);  // a taller row leaves its extra height below the texts

    // The row takes the height its tallest card asks for: the texts wrapped at
    // 230, the inner margins, the border and the shadow margin.
    const int text_h =
        title_lbl->heightForWidth(TEXT_WRAP) + 2 + desc_lbl->heightForWidth(TEXT_WRAP);
    const int pad = SHADOW_SM.pad;
    container->set_requested_size(
        QSize(TEXT_WRAP + 2 * (INNER_H + BORDER_W + pad), text_h + 2 * (INNER_V + BORDER_W + pad)));
    container->setMinimumHeight(container->requested_size.height());

    make_clickable(container, with_descendants(container->card), std::move(on_pick), title, desc,
                   18, container->card);
    return container;
}

void show_method_chosen(ShadowContainer* container, bool active) {
    if (container == nullptr) return;
    // Only the border and the title colour change; shadow, face and
    // description stay as built.
    container->card->set_border(BORDER_W, active ? CORAL : BORDER);
    set_label_color(container->findChild<QLabel*>(QStringLiteral("title_lbl")),
                    active ? CORAL_TEXT : TEXT);
    set_clickable_checked(container, active);
}

}  // namespace velmora
