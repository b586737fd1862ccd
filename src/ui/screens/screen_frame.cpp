// The screen frame, the head row, the back link and the button kinds.
#include "ui/screens/screen_frame.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/screens/clickable.h"
#include "ui/screens/screen_widgets.h"
#include "ui/screens/shared_cards.h"

namespace velmora {

// Provides the building blocks that give screens the same edges, head and buttons. begin_screen
// nests a margin-bearing frame in the screen and hands back the column that a caller fills;
// add_bleeding_row lets one row of that column reach past those margins through a custom layout
// item. The button functions differ in the ButtonLook they pass on to make_button. The screen must
// not have a layout yet, because Qt refuses to install a second one.
ScreenFrame begin_screen(QWidget* screen, const char* name) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ScreenFrame s;
    s.frame = transparent_frame(screen, name);
    s.column = new QVBoxLayout(s.frame);
    s.column->setContentsMargins(40, 32, 40, 32);
    s.column->setSpacing(0);
    outer->addWidget(s.frame);
    return s;
}

namespace {

// A layout item that gives its widget the cell widened by `pad` on both sides.
class BleedingItem final : public QWidgetItem {
  public:
    BleedingItem(QWidget* w, int pad) : QWidgetItem(w), pad_(pad) {}

    void setGeometry(const QRect& r) override {
        // With a pad of 20, a cell at x 40 and 800 wide puts the widget at x 20, 840 wide; top and
        // height stay the same.
        QWidgetItem::setGeometry(r.adjusted(-pad_, 0, pad_, 0));
    }
    // Reports the size without the overhang: a widget that wants 340 with a pad of 20 asks the
    // column for 300, and setGeometry adds the 40 back.
    QSize sizeHint() const override { return narrower(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return narrower(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override {
        const QSize m = QWidgetItem::maximumSize();
        // QWIDGETSIZE_MAX means no limit; taking the pad off would turn it into a real limit
        // slightly below that.
        return m.width() >= QWIDGETSIZE_MAX ? m : narrower(m);
    }
    // Undoes the widening of setGeometry, so the layout reads back the cell it assigned and not
    // the larger widget rectangle.
    QRect geometry() const override { return QWidgetItem::geometry().adjusted(pad_, 0, -pad_, 0); }
    bool hasHeightForWidth() const override { return QWidgetItem::hasHeightForWidth(); }
    // The layout asks with the cell's width, but the text wraps in the wider widget, so both pads
    // are added before asking.
    int heightForWidth(int w) const override { return QWidgetItem::heightForWidth(w + 2 * pad_); }

  private:
    // The floor at 0 keeps a widget narrower than its two pads from yielding a negative width,
    // which Qt treats as an invalid size.
    QSize narrower(QSize s) const { return {std::max(0, s.width() - 2 * pad_), s.height()}; }
    int pad_;
};

}  // namespace

void add_bleeding_row(QVBoxLayout* column, QWidget* row, int pad, int stretch) {
    // addWidget would wrap the row in a plain item without the overhang. addItem does not
    // reparent, so the row must already be a child of the widget this column lays out. The column
    // owns the item, not the row.
    column->addItem(new BleedingItem(row, pad));
    row->show();  // addWidget would show it once its screen shows
    // addItem takes no stretch, so it is set afterwards on the last index, where the new item has
    // just landed.
    column->setStretch(column->count() - 1, stretch);
}

QWidget* head_row(QWidget* parent, const QString& title, HeadPill pill) {
    QFrame* row = transparent_frame(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title_lbl = make_label(row, title, 26, true, TEXT);
    title_lbl->setObjectName(QStringLiteral("title"));
    layout->addWidget(title_lbl, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (pill == HeadPill::lock) layout->addWidget(_lock_pill(row), 0, Qt::AlignVCenter);
    if (pill == HeadPill::danger) layout->addWidget(_danger_pill(row), 0, Qt::AlignVCenter);
    return row;
}

QWidget* back_link(QWidget* parent, std::function<void()> on_click) {
    const QString text = QStringLiteral("← Anderen Modus wählen");
    QFrame* link = transparent_frame(parent, "back_link");
    auto* layout = new QHBoxLayout(link);
    layout->setContentsMargins(4, 2, 4, 2);
    QLabel* label = make_label(link, text, 12, false, SUBTEXT);
    layout->addWidget(label);
    make_clickable(link, {link, label}, std::move(on_click), text,
                   QStringLiteral("Zurück zur Wahl zwischen Klonen und Löschen"), 8);
    return link;
}

void escape_goes_back(QWidget* screen, std::function<void()> on_escape) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
    // The default context would react anywhere in the window; this one needs the keyboard focus on
    // the screen or one of its descendants.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut is a child of the screen and goes away with it. The callback must not be empty,
    // since calling an empty std::function throws.
    QObject::connect(shortcut, &QShortcut::activated, screen, std::move(on_escape));
}

QPushButton* indigo_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                           int radius, std::function<void()> on_click) {
    const ButtonLook look{INDIGO_FACE, INDIGO_DARK, ColorPair::same(WHITE), radius};
    return make_button(parent, text, ui_font(font_px, true), look, w, h, std::move(on_click));
}

QPushButton* coral_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                          int radius, std::function<void()> on_click) {
    const ButtonLook look{CORAL_FACE, CORAL_DARK, ColorPair::same(WHITE), radius};
    return make_button(parent, text, ui_font(font_px, true), look, w, h, std::move(on_click));
}

QPushButton* outlined_button(QWidget* parent, const QString& text, ColorPair text_color,
                             ColorPair hover, int font_px, int w, int h,
                             std::function<void()> on_click, ColorPair border) {
    const ButtonLook look{CARD, hover, text_color, 18, 1.5, border};
    return make_button(parent, text, ui_font(font_px, true), look, w, h, std::move(on_click));
}

QPushButton* quiet_button(QWidget* parent, const QString& text, std::function<void()> on_click) {
    // Naming CLEAR_FACE matters beyond the colour: set_button_look compares against it and keeps a
    // disabled button transparent instead of giving it the muted face.
    const ButtonLook look{CLEAR_FACE, BG, SUBTEXT, 20};
    return make_button(parent, text, ui_font(13, true), look, 110, 40, std::move(on_click));
}

}  // namespace velmora
