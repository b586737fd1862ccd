// Wipe confirmation screen: the disk to wipe with the chosen method, the
// warning that the data are lost for good, the two typed confirmations (the
// disk's name and "LÖSCHEN"), "← Zurück" and "Unwiderruflich löschen".
#include "ui/screens/wipe_confirm_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "inventory/drive_names.h"
#include "ui/kit/themed.h"
#include "ui/screens/focus_ring.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

// One labelled entry: the label 6 above a rounded coral frame that holds a
// borderless entry. Enter in the entry does nothing (returnPressed is not
// connected). Screen readers hear the label and what to type.
QLineEdit* field_block(QWidget* parent, QVBoxLayout* column, const QString& label_text,
                       const QString& placeholder, const QString& accessible_name,
                       const char* object_name) {
    // The block parents both the label and the bordered frame, so Qt frees them with the screen.
    // The caller gets back just the entry, the one part it reads later.
    QFrame* block = transparent_frame(parent);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    QLabel* label = make_label(block, label_text, 12, true, SUBTEXT);
    lines->addWidget(label);

    // This frame draws the visible border. The entry inside is made transparent and borderless,
    // because its own square box would cover the rounded corners.
    auto* frame = new RoundedFrame(block, CARD, 16, 2, CORAL);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 6, 8, 6);
    auto* entry = new QLineEdit(frame);
    entry->setObjectName(QString::fromUtf8(object_name));
    entry->setFont(ui_font(14, false, ENTRY_FONT));
    entry->setFixedHeight(48);
    entry->setPlaceholderText(placeholder);
    entry->setAccessibleName(accessible_name);
    entry->setAccessibleDescription(placeholder);
    Themed::apply(entry, [entry] {
        return QString("%1 { background: transparent; border: none; }").arg(own_selector(entry));
    });
    set_entry_colors(entry, TEXT, SUBTEXT);
    // The 16 repeats the number the frame was built with, so change both together. The frame is
    // passed along because the entry has no outline of its own.
    add_focus_ring(entry, 16, frame);
    row->addWidget(entry, 1);
    // In Qt a buddy links the label to its entry, which assistive tools can report as the entry's
    // label.
    label->setBuddy(entry);
    lines->addWidget(frame);
    column->addWidget(block);
    return entry;
}

}  // namespace

// Builds the rows from top to bottom in the order they appear. Nothing here compares the typed
// texts with the model: the start button calls confirm_and_start_wipe whatever the entries hold,
// and the texts are available through typed_name and typed_word.
WipeConfirmScreen::WipeConfirmScreen(const WipeConfirmModel& model, WizardActions& actions,
                                     QWidget* parent)
    : QWidget(parent) {
    // The button and Escape callbacks run long after this constructor returns, so `actions` must
    // outlive the screen.
    WizardActions* a = &actions;
    const DiskSource& target = model.target;
    const QString label = QString::fromStdString(model.method_label);
    const QString target_name = QString::fromStdString(short_name(target.display));

    ScreenFrame s = begin_screen(this, "wipe_confirm_screen");
    s.column->addWidget(head_row(s.frame, QStringLiteral("Letzte Bestätigung"), HeadPill::none));
    s.column->addSpacing(24);

    QWidget* card = _summary_card(s.frame, target, CORAL, CORAL_ICON_BG,
                                  QStringLiteral("wird überschrieben (%1)").arg(label), true, 22);
    card->setObjectName(QStringLiteral("target_card"));
    s.column->addWidget(card);
    s.column->addSpacing(20);

    // The two-argument arg() fills %1 and %2 in one pass. A disk named "X%2" therefore keeps its
    // "%2", whereas chained arg() calls would put the method label into the name.
    s.column->addWidget(warning_box(
        s.frame,
        QStringLiteral("ALLE Daten auf %1 werden jetzt mit %2 überschrieben und sind danach "
                       "unwiederbringlich verloren. Das lässt sich NICHT rückgängig machen — "
                       "auch nicht durch Abbrechen mitten im Vorgang, bereits überschriebene "
                       "Bereiche bleiben gelöscht.")
            .arg(target_name, label)));
    s.column->addSpacing(20);

    // The placeholder shows the very text to type. It comes from confirm_name, while the warning
    // above uses short_name(target.display), so the builder of the model has to keep the two
    // consistent.
    name_entry_ = field_block(s.frame, s.column,
                              QStringLiteral("Tippe zur Bestätigung den Namen der Platte ein"),
                              QString::fromStdString(model.confirm_name),
                              QStringLiteral("Name der Platte"), "name_entry");
    s.column->addSpacing(14);
    word_entry_ =
        field_block(s.frame, s.column, QStringLiteral("Tippe zusätzlich das Wort \"LÖSCHEN\" ein"),
                    QStringLiteral("LÖSCHEN"), QStringLiteral("Bestätigungswort"), "word_entry");
    // A layout nested in the screen's column, with the 10 pixels above the checkbox belonging to
    // it. Rows added to it later land above the 24 pixels that precede the buttons.
    options_ = new QVBoxLayout();
    options_->setContentsMargins(0, 0, 0, 0);
    s.column->addLayout(options_);
    options_->addSpacing(10);
    verify_ = verify_checkbox(s.frame, model.verify);
    options_->addWidget(verify_);
    s.column->addSpacing(24);

    QFrame* buttons = transparent_frame(s.frame);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* back =
        quiet_button(buttons, QStringLiteral("← Zurück"), [a] { a->back_to_wipe_select(); });
    // Escape takes the same route as the back button, so both leave the screen without starting
    // anything.
    escape_goes_back(this, [a] { a->back_to_wipe_select(); });
    row->addWidget(back);
    row->addStretch(1);
    start_ = coral_button(buttons, QStringLiteral("Unwiderruflich löschen"), 14, 240, 48, 18,
                          [a] { a->confirm_and_start_wipe(); });
    row->addWidget(start_);
    for (QPushButton* b : {back, start_}) {
        b->setAutoDefault(false);  // Enter in an entry starts nothing
        b->setDefault(false);
    }
    s.column->addWidget(buttons);
    s.column->addStretch(1);
    // Each call places its second widget right after its first, so the chain has to be set up from
    // front to back: word entry, checkbox, back, start. The destructive button comes last.
    setTabOrder(word_entry_, verify_);
    setTabOrder(verify_, back);
    setTabOrder(back, start_);
}

// Reads the checkbox at the time of the call, so the result can differ from model.verify, which
// just sets the initial state.
bool WipeConfirmScreen::verify() const {
    return verify_->isChecked();
}

// Returns the text as typed, without trimming. The placeholder is not part of it, so an untouched
// entry gives an empty string.
QString WipeConfirmScreen::typed_name() const {
    return name_entry_->text();
}

// Names the widget that should get the focus but does not set it; that is up to the caller.
QWidget* WipeConfirmScreen::first_focus() const {
    return name_entry_;
}

// No case folding or trimming happens here: "löschen " comes back in lower case with its trailing
// space.
QString WipeConfirmScreen::typed_word() const {
    return word_entry_->text();
}

}  // namespace velmora
