// The start screen: "Was möchtest du tun?" and the two mode cards, cloning
// on the left in indigo, secure wiping on the right in coral.
#include "ui/screens/start_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/screens/clickable.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

// One mode card. The whole card is the click target (all it holds included);
// the shadow margin around it is not.
ShadowContainer* _mode_card(QWidget* parent, const QString& title, IconKind icon, ColorPair accent,
                            ColorPair tint, const QString& desc, std::function<void()> on_click) {
    ShadowContainer* container = _make_shadow_container(
        parent, 26, SHADOW_LG, CARD, CardOptions{0, BORDER, Qt::PointingHandCursor});
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* card_layout = new QVBoxLayout(container->card);
    card_layout->setContentsMargins(0, 0, 0, 0);

    QFrame* inner = transparent_frame(container->card);
    card_layout->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);

    auto* square = new RoundedFrame(inner, tint, 16);
    square->setFixedSize(56, 56);
    auto* square_layout = new QVBoxLayout(square);
    square_layout->setContentsMargins(0, 0, 0, 0);
    // The canvas is opaque: at the square's full 56 x 56 it would hide the
    // rounded corners, so it takes the 40 x 40 middle, which lies wholly
    // inside the rounded outline and still holds the 28-pixel icon.
    auto* canvas = new Canvas(square, _c(tint), 40, 40);
    draw_icon(canvas, 20, 20, 28, icon, _c(accent));
    square_layout->addWidget(canvas, 0, Qt::AlignCenter);
    column->addWidget(square, 0, Qt::AlignLeft);

    column->addSpacing(18);
    QLabel* title_lbl = make_label(inner, title, 19, true, TEXT);
    title_lbl->setObjectName(QStringLiteral("title"));
    column->addWidget(title_lbl);
    column->addSpacing(4);

    // Wrapped at 380, or narrower where the card is (at the minimum window
    // size the card's inner width is below 380, and the text must not be cut).
    QLabel* desc_lbl = make_label(inner, desc, 13, false, SUBTEXT);
    desc_lbl->setObjectName(QStringLiteral("description"));
    desc_lbl->setWordWrap(true);
    desc_lbl->setMaximumWidth(380);
    desc_lbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* desc_row = new QHBoxLayout();
    desc_row->setContentsMargins(0, 0, 0, 0);
    desc_row->addWidget(desc_lbl, 1);
    desc_row->addStretch(0);
    column->addLayout(desc_row);
    column->addStretch(1);  // extra height stays empty below the description

    make_clickable(container, with_descendants(container->card), std::move(on_click), title, desc,
                   26, container->card);
    return container;
}

}  // namespace

StartScreen::StartScreen(const StartModel&, WizardActions& actions, QWidget* parent)
    : QWidget(parent) {
    ScreenFrame s = begin_screen(this, "start_screen");
    QFrame* screen = s.frame;
    QVBoxLayout* column = s.column;

    column->addWidget(make_label(screen, QStringLiteral("Was möchtest du tun?"), 26, true, TEXT));
    column->addSpacing(2);
    column->addWidget(make_label(
        screen,
        QStringLiteral("Du kannst den Modus jederzeit über \"Anderen Modus wählen\" wechseln."), 13,
        false, SUBTEXT));
    column->addSpacing(28);

    QFrame* cards = transparent_frame(screen);
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);  // 12 right of the left card, 12 left of the right one
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    WizardActions* a = &actions;
    ShadowContainer* clone = _mode_card(
        cards, QStringLiteral("Klonen"), IconKind::disk, INDIGO, INDIGO_TINT,
        QStringLiteral("Kopiert eine Platte oder Partition 1:1 auf eine andere — die Quelle "
                       "bleibt dabei unverändert erhalten."),
        [a] { a->choose_app_mode(AppMode::clone); });
    ShadowContainer* wipe = _mode_card(
        cards, QStringLiteral("Sicher löschen"), IconKind::warn_info, CORAL, CORAL_ICON_BG,
        QStringLiteral(
            "Überschreibt eine ganze Platte mehrfach unwiederbringlich — z.\u00a0B. bevor "
            "ein Gerät weitergegeben oder entsorgt wird."),
        [a] { a->choose_app_mode(AppMode::wipe); });
    // The cards are as high as their content needs, both as high as the
    // taller one; the page below them stays empty.
    for (ShadowContainer* card : {clone, wipe}) {
        fit_to_content(card);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const int h = std::max(clone->sizeHint().height(), wipe->sizeHint().height());
    for (ShadowContainer* card : {clone, wipe}) card->setFixedHeight(h);
    grid->addWidget(clone, 0, 0);
    grid->addWidget(wipe, 0, 1);
    add_bleeding_row(column, cards, SHADOW_LG.pad);
    column->addStretch(1);
    clone_card_ = clone;
    wipe_card_ = wipe;
}

}  // namespace velmora
