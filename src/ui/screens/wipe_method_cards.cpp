// The three method cards of the wipe selection screen: their texts, how one
// is built, and the highlight of the chosen one.
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>
#include <array>
#include <string_view>

#include "app/app.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clickable.h"
#include "ui/screens/clone_look.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"
#include "ui/screens/wipe_common.h"
#include "ui/screens/wipe_select.h"

namespace velmora {
namespace {

// Builds a clickable card for a wipe method and repaints the cards when the choice changes. The
// texts come from a fixed table looked up by method key, and a click passes that key to
// App::_pick_wipe_method. refresh_method_cards then compares each key in app._wipe_method_cards
// with app.wipe_method. method_card neither enters its card in that map nor highlights it, so the
// caller has to store the card and run the refresh afterwards.
constexpr int TEXT_WRAP = 230;
constexpr int BORDER_W = 2;
constexpr int INNER_H = 16, INNER_V = 14;

// The views point into string literals, which live as long as the program, so nothing has to own
// the text.
struct MethodText {
    std::string_view key;
    std::string_view title_suffix;
    std::string_view description;
};

constexpr std::array<MethodText, 3> METHOD_TEXTS{{
    {"fast", "", "1 Durchgang · Nullen"},
    {"dod", " — empfohlen", "3 Durchgänge · 0x00, 0xFF, Zufall"},
    {"paranoid", "", "7 Durchgänge · Zufall — am langsamsten"},
}};

// Returns a pointer into the constant table, or nullptr for an unknown key; both callers check for
// that.
const MethodText* method_text(const std::string& key) {
    for (const MethodText& m : METHOD_TEXTS) {
        if (m.key == key) return &m;
    }
    return nullptr;
}

QLabel* wrapped_label(QWidget* parent, const QString& text, int px, bool bold, ColorPair color,
                      const char* name) {
    QLabel* label = make_label(parent, text, px, bold, color);
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    label->setMaximumWidth(TEXT_WRAP);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QString accessible_description(const QString& desc, bool active) {
    return active ? desc + QStringLiteral(" (gewählt)") : desc;
}

}  // namespace

// For "dod" this is the shared label plus " — empfohlen". An unknown key gets no suffix.
QString method_card_title(const std::string& key) {
    const MethodText* m = method_text(key);
    return wipe_method_label(key) + (m ? qstr(m->title_suffix) : QString());
}

QString method_card_description(const std::string& key) {
    const MethodText* m = method_text(key);
    return m ? qstr(m->description) : QString();
}

ShadowContainer* method_card(App& app, QWidget* parent, const QString& title, const QString& desc,
                             const std::string& key) {
    ShadowContainer* container = _make_shadow_container(
        parent, 18, SHADOW_SM, CARD, CardOptions{BORDER_W, BORDER, Qt::PointingHandCursor});
    container->setObjectName(QStringLiteral("method_card_") + QString::fromStdString(key));
    container->setProperty("key", QString::fromStdString(key));
    // Keeps the bare description so that each refresh appends " (gewählt)" to a fresh copy;
    // otherwise the suffix would pile up.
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
    // Width is 230 + 2 * (16 + 2 + pad), so 266 plus twice the shadow pad. Texts 40 high in total
    // ask for 40 + 2 * (14 + 2 + pad), so 72 plus twice the pad. The 2 within text_h mirrors the
    // spacing between the labels.
    container->set_requested_size(
        QSize(TEXT_WRAP + 2 * (INNER_H + BORDER_W + pad), text_h + 2 * (INNER_V + BORDER_W + pad)));
    // Only the height becomes a minimum, which keeps wrapped text from being squeezed.
    container->setMinimumHeight(container->requested_size.height());

    App* owner = &app;
    // The key is captured by value because the parameter is a reference that may be gone by the
    // time of the click. The App is held by pointer and must outlive the card.
    make_clickable(
        container, with_descendants(container->card),
        [owner, key] { owner->_pick_wipe_method(key); }, title, desc);
    return container;
}

void refresh_method_cards(App& app) {
    for (auto& [key, widget] : app._wipe_method_cards) {
        auto* container = dynamic_cast<ShadowContainer*>(widget.data());
        // The cast also yields null for a null pointer, so an entry without a live card is
        // skipped.
        if (container == nullptr) continue;
        const bool active = key == app.wipe_method;
        // Only the border and the title colour change; shadow, face and
        // description stay as built.
        container->card->set_border(BORDER_W, active ? CORAL : BORDER);
        // Finds the label by the object name given in method_card, so the two strings must stay
        // equal.
        set_label_color(container->findChild<QLabel*>(QStringLiteral("title_lbl")),
                        active ? CORAL : TEXT);
        container->setAccessibleDescription(
            accessible_description(container->property("description").toString(), active));
    }
}

}  // namespace velmora
