// The clone confirmation screen: both drives side by side, a plain warning
// that the target is replaced, the entry for the target's name, "← Zurück"
// and "Jetzt klonen starten".
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "inventory/drive_names.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/themed.h"
#include "ui/screens/clone_look.h"
#include "ui/screens/clone_pair_row.h"
#include "ui/screens/components.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// 4. The coral box with the warning icon and the text naming both drives.
QWidget* warning_box(QWidget* parent, const DiskSource& src, const DiskSource& dst) {
    auto* box = new RoundedFrame(parent, CORAL_DANGER_BG, 20);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);
    auto* icon_col = new QVBoxLayout();
    icon_col->setContentsMargins(0, 18, 0, 18);
    auto* icon = new Canvas(box, _c(CORAL_DANGER_BG), 22, 22);
    draw_icon(icon, 11, 11, 22, "warn_info", _c(CORAL));
    icon_col->addWidget(icon);
    icon_col->addStretch(1);
    row->addLayout(icon_col);

    const QString text = "Alles auf " + q(short_name(dst.display)) +
                         " wird jetzt unwiderruflich gelöscht und durch die Kopie von " +
                         q(short_name(src.display)) +
                         " ersetzt. Das lässt sich danach nicht mehr rückgängig machen.";
    QLabel* label = make_label(box, text, 13, false, ColorPair::same(WARNING_BOX_TEXT));
    label->setObjectName(QStringLiteral("warning_text"));
    label->setWordWrap(true);
    label->setMaximumWidth(860);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 16, 0, 16);
    row->addWidget(label, 1);
    return box;
}

// 5b. The entry frame: the name entry and the fixed check mark.
QWidget* entry_frame(App& app, QWidget* parent) {
    auto* frame = new RoundedFrame(parent, CARD, 16, 2, INDIGO);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(8);
    auto* entry = new QLineEdit(frame);
    entry->setObjectName(QStringLiteral("confirm_entry"));
    entry->setFont(ui_font(14, false, ENTRY_FONT));
    entry->setFixedHeight(48);
    entry->setFrame(false);
    entry->setPlaceholderText(q(app._confirm_name()));
    Themed::apply(entry, [] {
        return QString("QLineEdit { background: transparent; border: none; color: %1; }")
            .arg(css(TEXT));
    });
    // Screen readers hear what to type; the entry does not take the focus on
    // its own: the user clicks into it.
    entry->setAccessibleName(QStringLiteral("Name der Zielplatte"));
    entry->setAccessibleDescription(q(app._confirm_name()));
    row->addWidget(entry, 1);
    auto* check = new Canvas(frame, _c(CARD), 18, 18);
    check->setObjectName(QStringLiteral("entry_check"));
    draw_icon(check, 9, 9, 18, "check", _c(INDIGO));
    row->addWidget(check, 0, Qt::AlignVCenter);
    app.confirm_var = entry;
    return frame;
}

}  // namespace

void render_confirm(App& app) {
    if (!app.src || !app.dst) return;  // _to_confirm enters only with both
    App* a = &app;
    QFrame* screen = transparent_frame(app.stage, "clone_confirm_screen");
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(0);

    // 2. Title.
    column->addWidget(
        make_label(screen, QStringLiteral("Kurz bestätigen, dann geht's los 🔒"), 26, true, TEXT));
    column->addSpacing(24);

    // 3. Source card, arrow, target card.
    QWidget* src_card = _summary_card(screen, *app.src, INDIGO, INDIGO_TINT,
                                      QStringLiteral("Quelle"), false, 20, SHADOW_SM);
    auto* arrow = new Canvas(screen, _c(BG), 50, 44);
    draw_icon(arrow, 25, 22, 26, "arrow", _c(CHEVRON));
    QWidget* dst_card = _summary_card(screen, *app.dst, CORAL, CORAL_ICON_BG,
                                      QStringLiteral("wird komplett ersetzt"), true, 20);
    column->addLayout(pair_row(src_card, arrow, 16, dst_card));

    // 4. Warning.
    column->addSpacing(20);
    column->addWidget(warning_box(screen, *app.src, *app.dst));

    // 5. Field block.
    column->addSpacing(20);
    column->addWidget(
        make_label(screen, QStringLiteral("Tippe zur Bestätigung den Namen der Zielplatte ein"), 12,
                   true, SUBTEXT));
    column->addSpacing(6);
    column->addWidget(entry_frame(app, screen));

    // 6. Buttons.
    column->addSpacing(24);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* back = make_button(screen, QStringLiteral("← Zurück"), ui_font(13, true),
                                    ButtonLook{CLEAR_FACE, BG, SUBTEXT, 20}, 110, 40,
                                    [a] { a->_back_to_select(); });
    QPushButton* start =
        make_button(screen, QStringLiteral("Jetzt klonen starten"), ui_font(14, true),
                    ButtonLook{CORAL, CORAL_DARK, ColorPair::same(WHITE), 18}, 220, 48,
                    [a] { a->_confirm_and_start(); });
    for (QPushButton* b : {back, start}) {
        b->setAutoDefault(false);  // Enter in the entry starts nothing
        b->setDefault(false);
    }
    buttons->addWidget(back, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(start, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
    column->addStretch(1);

    app.stage->layout()->addWidget(screen);
}

}  // namespace velmora
