// The clone confirmation screen: both drives side by side, a plain warning
// that the target is replaced, the entry for the target's name, "← Zurück"
// and "Jetzt klonen starten".
#include "ui/screens/clone_confirm_screen.h"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "inventory/drive_names.h"
#include "jobs/unencrypted_copies.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/themed.h"
#include "ui/screens/disk_id_choice.h"
#include "ui/screens/focus_ring.h"
#include "ui/screens/screen_frame.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"
#include "ui/screens/verify_option.h"
#include "ui/screens/wizard_actions.h"

namespace velmora {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// 4. The warning naming both drives, in the box the wipe confirmation uses;
// below it, on a line of its own, the BitLocker volumes whose copy is
// unencrypted (one sentence naming all, so the screen still fits the
// smallest window).
QWidget* clone_warning(QWidget* parent, const DiskSource& src, const DiskSource& dst,
                       const std::vector<std::string>& unencrypted) {
    QString text = "Alles auf " + q(short_name(dst.display)) +
                   " wird jetzt unwiderruflich gelöscht und durch die Kopie von " +
                   q(short_name(src.display)) +
                   " ersetzt. Das lässt sich danach nicht mehr rückgängig machen.";
    if (!unencrypted.empty()) text += "\n" + q(unencrypted_copies_text(unencrypted));
    return warning_box(parent, text);
}

// 5b. The entry frame: the name entry and the fixed check mark.
QWidget* entry_frame(QWidget* parent, const QString& name, QLineEdit*& out) {
    auto* frame = new RoundedFrame(parent, CARD, 16, 2, INDIGO);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 6, 20, 6);
    row->setSpacing(8);
    auto* entry = new QLineEdit(frame);
    entry->setObjectName(QStringLiteral("confirm_entry"));
    entry->setFont(ui_font(14, false, ENTRY_FONT));
    entry->setFixedHeight(48);
    entry->setFrame(false);
    entry->setPlaceholderText(name);
    Themed::apply(entry,
                  [] { return QString("QLineEdit { background: transparent; border: none; }"); });
    set_entry_colors(entry, TEXT, SUBTEXT);
    add_focus_ring(entry, 16, frame);
    // Screen readers hear what to type.
    entry->setAccessibleName(QStringLiteral("Name der Zielplatte"));
    entry->setAccessibleDescription(name);
    row->addWidget(entry, 1);
    auto* check = new Canvas(frame, _c(CARD), 18, 18);
    check->setObjectName(QStringLiteral("entry_check"));
    draw_icon(check, 9, 9, 18, IconKind::check, _c(INDIGO));
    row->addWidget(check, 0, Qt::AlignVCenter);
    out = entry;
    return frame;
}

}  // namespace

CloneConfirmScreen::CloneConfirmScreen(const CloneConfirmModel& model, WizardActions& actions,
                                       QWidget* parent)
    : QWidget(parent) {
    WizardActions* a = &actions;
    ScreenFrame s = begin_screen(this, "clone_confirm_screen");
    QFrame* screen = s.frame;
    QVBoxLayout* column = s.column;

    // 2. Title.
    column->addWidget(
        head_row(screen, QStringLiteral("Kurz bestätigen, dann geht's los 🔒"), HeadPill::none));
    column->addSpacing(24);

    // 3. Source card, arrow, target card.
    QWidget* src_card = _summary_card(screen, model.src, INDIGO, INDIGO_TINT,
                                      QStringLiteral("Quelle"), false, 20, SHADOW_SM);
    auto* arrow = new Canvas(screen, _c(BG), 50, 44);
    draw_icon(arrow, 25, 22, 26, IconKind::arrow, _c(CHEVRON));
    QWidget* dst_card = _summary_card(screen, model.dst, CORAL, CORAL_ICON_BG,
                                      QStringLiteral("wird komplett ersetzt"), true, 20);
    QFrame* cards_row = transparent_frame(screen, "cards_row");
    cards_row->setLayout(pair_row(src_card, arrow, 16, dst_card));
    add_bleeding_row(column, cards_row, SHADOW_SM.pad);
    // A whole disk carries its IDs along: whether the copy keeps them.
    if (model.whole_disk) {
        column->addSpacing(8);
        id_choice_ = disk_id_choice(
            screen, model.new_ids, [a](bool n) { a->set_new_disk_ids(n); },
            QString::fromStdString(model.new_ids_note));
        column->addWidget(id_choice_);
    }

    // 4. Warning; a BitLocker line in it, or a note under the disk-ID
    // choice, takes what the spacing around it gives up.
    const int around = model.unencrypted.empty() ? 20 : 10;
    column->addSpacing(model.whole_disk && !model.new_ids_note.empty() ? std::min(around, 12)
                                                                       : around);
    column->addWidget(clone_warning(screen, model.src, model.dst, model.unencrypted));

    // 5. Field block.
    column->addSpacing(around);
    column->addWidget(
        make_label(screen, QStringLiteral("Tippe zur Bestätigung den Namen der Zielplatte ein"), 12,
                   true, SUBTEXT));
    column->addSpacing(6);
    column->addWidget(entry_frame(screen, q(model.confirm_name), entry_));
    options_ = new QVBoxLayout();
    options_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(options_);
    options_->addSpacing(3);
    // Both options on one row, the used-only line under its box: the screen
    // must still fit the smallest window.
    auto* row = new QGridLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setHorizontalSpacing(28);
    row->setVerticalSpacing(0);
    verify_ = verify_checkbox(screen, model.verify);
    row->addWidget(verify_, 0, 0, Qt::AlignLeft);
    used_only_ = used_only_checkbox(screen, model.used_only);
    row->addWidget(used_only_, 0, 1, Qt::AlignLeft);
    QLabel* used_note = make_label(
        screen,
        QStringLiteral(
            "Freier Platz wird nicht übertragen; die Kopie ist nicht mehr byteidentisch."),
        11, false, SUBTEXT);
    used_note->setObjectName(QStringLiteral("used_only_note"));
    used_note->setContentsMargins(30, 0, 0, 0);  // under the box's text
    row->addWidget(used_note, 1, 1, Qt::AlignLeft);
    row->setColumnStretch(2, 1);
    options_->addLayout(row);

    // 6. Buttons.
    column->addSpacing(24);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* back =
        quiet_button(screen, QStringLiteral("← Zurück"), [a] { a->back_to_select(); });
    escape_goes_back(this, [a] { a->back_to_select(); });
    QPushButton* start = coral_button(screen, QStringLiteral("Jetzt klonen starten"), 14, 220, 48,
                                      18, [a] { a->confirm_and_start(); });
    start_ = start;
    for (QPushButton* b : {back, start}) {
        b->setAutoDefault(false);  // Enter in the entry starts nothing
        b->setDefault(false);
    }
    buttons->addWidget(back, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(start, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
    column->addStretch(1);
    // Tab order: entry, check option, back, start (the layout order).
    setTabOrder(entry_, verify_);
    setTabOrder(verify_, used_only_);
    setTabOrder(used_only_, back);
    setTabOrder(back, start);
}

void CloneConfirmScreen::show_new_ids(bool new_ids) {
    show_disk_id_choice(id_choice_, new_ids);
}

QString CloneConfirmScreen::typed_name() const {
    return entry_->text();
}

bool CloneConfirmScreen::verify() const {
    return verify_->isChecked();
}

bool CloneConfirmScreen::used_only() const {
    return used_only_->isChecked();
}

QWidget* CloneConfirmScreen::first_focus() const {
    return entry_;
}

}  // namespace velmora
