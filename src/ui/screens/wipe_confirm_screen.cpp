// Wipe confirmation screen: the disk to wipe with the chosen method, the
// warning that the data are lost for good, the two typed confirmations (the
// disk's name and "LÖSCHEN"), "← Zurück" and "Unwiderruflich löschen".
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app.h"
#include "inventory/drive_names.h"
#include "ui/kit/themed.h"
#include "ui/screens/components.h"
#include "ui/screens/screens.h"
#include "ui/screens/widgets.h"
#include "ui/screens/wipe_common.h"

namespace velmora {
namespace {

// One labelled entry: the label 6 above a rounded coral frame that holds a
// borderless entry. Enter in the entry does nothing (returnPressed is not
// connected); it takes the keyboard focus only when the user moves it there.
QLineEdit* field_block(QWidget* parent, QVBoxLayout* column, const QString& label_text,
                       const QString& placeholder, const QString& accessible_name,
                       const char* object_name) {
    QFrame* block = transparent_frame(parent);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    QLabel* label = make_label(block, label_text, 12, true, SUBTEXT);
    lines->addWidget(label);

    auto* frame = new RoundedFrame(block, CARD, 16, 2, CORAL);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 6, 8, 6);
    auto* entry = new QLineEdit(frame);
    entry->setObjectName(QString::fromUtf8(object_name));
    entry->setFont(ui_font(14, false, ENTRY_FONT));
    entry->setFixedHeight(48);
    entry->setPlaceholderText(placeholder);
    entry->setAccessibleName(accessible_name);
    entry->setAccessibleDescription(label_text);
    Themed::apply(entry, [entry] {
        return QString("%1 { background: transparent; border: none; color: %2; }")
            .arg(own_selector(entry), css(TEXT));
    });
    row->addWidget(entry, 1);
    label->setBuddy(entry);
    lines->addWidget(frame);
    column->addWidget(block);
    return entry;
}

}  // namespace

void render_wipe_confirm(App& app) {
    App* a = &app;
    const DiskSource target = app.wipe_target.value_or(DiskSource{});
    const QString label = wipe_method_label(app.wipe_method);
    const QString target_name = QString::fromStdString(short_name(target.display));

    WipeScreen s = begin_wipe_screen(app, "wipe_confirm_screen");
    s.column->addWidget(wipe_head_row(s.frame, QStringLiteral("Letzte Bestätigung"), false));
    s.column->addSpacing(24);

    QWidget* card = _summary_card(s.frame, target, CORAL, CORAL_ICON_BG,
                                  QStringLiteral("wird überschrieben (%1)").arg(label), true, 22);
    card->setObjectName(QStringLiteral("target_card"));
    s.column->addWidget(card);
    s.column->addSpacing(20);

    s.column->addWidget(warning_box(
        s.frame,
        QStringLiteral("ALLE Daten auf %1 werden jetzt mit %2 überschrieben und sind danach "
                       "unwiederbringlich verloren. Das lässt sich NICHT rückgängig machen — "
                       "auch nicht durch Abbrechen mitten im Vorgang, bereits überschriebene "
                       "Bereiche bleiben gelöscht.")
            .arg(target_name, label),
        WarningBoxLook{}));
    s.column->addSpacing(20);

    app.wipe_confirm_name_var = field_block(
        s.frame, s.column, QStringLiteral("Tippe zur Bestätigung den Namen der Platte ein"),
        QString::fromStdString(app._confirm_wipe_name()), QStringLiteral("Name der Platte"),
        "name_entry");
    s.column->addSpacing(14);
    app.wipe_confirm_word_var =
        field_block(s.frame, s.column, QStringLiteral("Tippe zusätzlich das Wort \"LÖSCHEN\" ein"),
                    QStringLiteral("LÖSCHEN"), QStringLiteral("Bestätigungswort"), "word_entry");
    s.column->addSpacing(24);

    QFrame* buttons = transparent_frame(s.frame);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    const ButtonLook back_look{ColorPair::same("transparent"), BG, SUBTEXT, 20};
    row->addWidget(make_button(buttons, QStringLiteral("← Zurück"), ui_font(13, true), back_look,
                               110, 40, [a] { a->_back_to_wipe_select(); }));
    row->addStretch(1);
    row->addWidget(coral_button(buttons, QStringLiteral("Unwiderruflich löschen"), 14, 240, 48, 18,
                                [a] { a->_confirm_and_start_wipe(); }));
    s.column->addWidget(buttons);
    s.column->addStretch(1);
}

}  // namespace velmora
