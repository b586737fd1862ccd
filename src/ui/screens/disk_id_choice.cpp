// The two radio rows of the disk-ID choice under their heading: how they are
// built, drawn as chosen, and moved between with the arrow keys.
#include "ui/screens/disk_id_choice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/kit/canvas.h"
#include "ui/kit/themed.h"
#include "ui/screens/clickable.h"
#include "ui/screens/screen_widgets.h"

namespace velmora {
namespace {

// Builds two radio rows that share one pick callback, which a click on a row and the arrow-key
// filter both call. Rows and their dots are found again by object name, so no pointers to them are
// kept. The current choice is not stored here either: it exists only as border colour, dot and
// checked state. A pick therefore just reports the value, and the rows look different once
// show_disk_id_choice runs with it.
constexpr int DOT = 18;

// These names are lookup keys as well as labels: the key filter uses them to tell which row it is
// on and to find the other, and the redraw finds both rows by them.
const char* row_name(bool new_ids) {
    return new_ids ? "ids_new" : "ids_keep";
}

// Clears first, so a dot from an earlier choice does not remain. Ring (1.5 + 15 / 2) and dot (5 +
// 8 / 2) are both centred on 9, half of DOT.
void draw_radio(Canvas* c, bool chosen) {
    c->clear();
    c->set_background(_c(CARD));
    c->add_arc(QRectF(1.5, 1.5, DOT - 3, DOT - 3), 0, 360, _c(chosen ? INDIGO : SUBTEXT), 2);
    if (chosen) c->add_pie(QRectF(5, 5, DOT - 10, DOT - 10), 0, 360, _c(INDIGO));
}

// Up/Down/Left/Right on a row pick the other one and move the focus there.
class ArrowKeys final : public QObject {
  public:
    // The parent is both the owner and the widget searched for the rows, so it must be the box
    // that holds them.
    ArrowKeys(QObject* parent, std::function<void(bool)> pick) : QObject(parent), pick_(pick) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With only two rows, each of the four keys means "the other one", so there is no end to
        // stop at.
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
            return false;
        // Goes by the row that has the key press, not by the one drawn as chosen: a press on
        // "ids_keep" always picks true.
        const bool now_new = watched->objectName() == QLatin1String(row_name(true));
        auto* choice = qobject_cast<QWidget*>(parent());
        QWidget* other = choice->findChild<QWidget*>(QLatin1String(row_name(!now_new)));
        pick_(!now_new);
        if (other) other->setFocus(Qt::TabFocusReason);
        // Consumes the key, so the row and its parents do not handle it as well.
        return true;
    }

  private:
    std::function<void(bool)> pick_;
};

}  // namespace

QString disk_id_choice_text(bool new_ids) {
    return new_ids ? QStringLiteral("Die Kopie bleibt zusätzlich angeschlossen (neue Kennungen)")
                   : QStringLiteral(
                         "Die Kopie ersetzt die Quelle (Kennungen bleiben gleich — Quelle danach "
                         "abklemmen)");
}

QWidget* disk_id_choice(QWidget* parent, bool new_ids, std::function<void(bool)> on_pick,
                        const QString& new_ids_note) {
    QFrame* box = transparent_frame(parent, "disk_id_choice");
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QString heading = QStringLiteral("Kennungen der Kopie");
    QLabel* head = make_label(box, heading, 12, true, SUBTEXT);
    head->setObjectName(QStringLiteral("disk_id_heading"));
    column->addWidget(head);
    make_choice_group(box, heading);
    // One filter serves both rows, and the box deletes it along with them.
    auto* keys = new ArrowKeys(box, on_pick);
    for (const bool choice : {false, true}) {
        auto* row = new RoundedFrame(box, CARD, 14, 2, BORDER);
        row->setObjectName(QLatin1String(row_name(choice)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 9, 16, 9);
        line->setSpacing(12);
        auto* dot = new Canvas(row, _c(CARD), DOT, DOT);
        dot->setObjectName(QStringLiteral("radio"));
        line->addWidget(dot, 0, Qt::AlignVCenter);
        QLabel* text = make_label(row, disk_id_choice_text(choice), 13, false, TEXT);
        text->setObjectName(QStringLiteral("choice_text"));
        text->setWordWrap(true);
        QString spoken = disk_id_choice_text(choice);
        if (choice && !new_ids_note.isEmpty()) {
            // Two lines in the row's height of about one and a half: the
            // confirmation must still fit the smallest window.
            line->setContentsMargins(16, 5, 16, 5);
            // The smaller margins free 8 pixels (18 down to 10 in total), of which the gap between
            // text and note takes 1.
            auto* texts = new QVBoxLayout();
            texts->setContentsMargins(0, 0, 0, 0);
            texts->setSpacing(1);
            texts->addWidget(text);
            QLabel* note =
                make_label(row, QStringLiteral("⚠ ") + new_ids_note, 12, false, WARNING_TEXT);
            note->setObjectName(QStringLiteral("new_ids_note"));
            note->setWordWrap(true);
            texts->addWidget(note);
            line->addLayout(texts, 1);
            spoken += QStringLiteral(". ") + new_ids_note;
        } else {
            line->addWidget(text, 1);
        }
        make_clickable(
            row, with_descendants(row), [on_pick, choice] { on_pick(choice); }, spoken, {}, 14);
        // Installed on the row itself because that is the object whose name the filter reads.
        row->installEventFilter(keys);
        column->addWidget(row);
    }
    // Has to follow the loop, since it looks up the finished rows by name; it sets the first state
    // without calling on_pick.
    show_disk_id_choice(box, new_ids);
    return box;
}

void show_disk_id_choice(QWidget* choice, bool new_ids) {
    if (choice == nullptr) return;
    for (const bool c : {false, true}) {
        auto* row = choice->findChild<RoundedFrame*>(QLatin1String(row_name(c)));
        if (row == nullptr) continue;
        // Exactly one of the two rows matches, so each call also resets the row that was chosen
        // before.
        const bool chosen = c == new_ids;
        row->set_border(2, chosen ? INDIGO : BORDER);
        draw_radio(row->findChild<Canvas*>(QStringLiteral("radio")), chosen);
        set_clickable_checked(row, chosen);
    }
}

}  // namespace velmora
