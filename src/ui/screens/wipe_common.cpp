// Shared pieces of the wipe screens.
#include "ui/screens/wipe_common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/app.h"
#include "engines/wipe_methods.h"
#include "ui/kit/canvas.h"
#include "ui/kit/icons.h"
#include "ui/kit/shadow_container.h"
#include "ui/kit/themed.h"
#include "ui/screens/components.h"
#include "ui/screens/widgets.h"

namespace velmora {

// Shows a key that find_wipe_method does not know as it stands, so the label falls back to the raw
// key instead of failing.
QString wipe_method_label(const std::string& key) {
    const WipeMethod* method = find_wipe_method(key);
    return QString::fromStdString(method ? method->label : key);
}

// Returns 0 for an unknown key, so callers have to expect 0 as well as real pass counts.
int wipe_pass_count(const std::string& key) {
    const WipeMethod* method = find_wipe_method(key);
    return method ? static_cast<int>(method->passes.size()) : 0;
}

// Builds the empty screen inside app.stage, whose layout must already exist, and hands back the
// frame and the column the caller fills from top to bottom. A scrollable screen starts without a
// bottom margin and gets it from end_wipe_screen; a fixed one already has its 32 here.
WipeScreen begin_wipe_screen(App& app, const char* name, bool scrollable) {
    WipeScreen s;
    QScrollArea* scroll = nullptr;
    if (scrollable) {
        scroll = new QScrollArea(app.stage);
        scroll->setObjectName(QStringLiteral("screen_scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The frame follows the viewport's width and grows to at least its height, so a stretch in
        // the column has room to fill. With no horizontal bar, content has to fit or wrap within
        // that width.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A slim bar in palette colours, so it fits both modes.
        Themed::apply(scroll, [] {
            // The second selector reaches the screen frame, the viewport's child. The handle is 10
            // - 2 = 8 pixels wide, so its radius of 4 rounds the ends fully.
            return QString(
                       "QScrollArea#screen_scroll, QScrollArea#screen_scroll > QWidget > QWidget "
                       "{ background: transparent; border: none; }"
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px "
                       "2px 4px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; "
                       "min-height: 40px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: "
                       "0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
                       "background: transparent; }")
                .arg(css(DASH));
        });
        scroll->viewport()->setAutoFillBackground(false);
    }
    // In the scrollable case the frame has no parent until setWidget below takes ownership of it.
    s.frame = transparent_frame(scroll ? nullptr : app.stage, name);
    s.column = new QVBoxLayout(s.frame);
    // A scrollable screen gives up its bottom margin before it scrolls: the
    // screen adds it at its end as a spacer that may shrink to nothing.
    s.column->setContentsMargins(40, 32, 40, scroll ? 0 : 32);
    s.column->setSpacing(0);
    if (scroll) {
        // QScrollArea needs the frame's layout to be set before this call, or the content would
        // not show.
        scroll->setWidget(s.frame);
        app.stage->layout()->addWidget(scroll);
    } else {
        app.stage->layout()->addWidget(s.frame);
    }
    return s;
}

// Call this last, once the column holds all its content. The stretch takes spare height; the
// spacer prefers 32 but may shrink to 0. If rigid content and the top margin need 632, a viewport
// of 650 leaves the spacer 18 and no bar appears; scrolling starts below 632.
void end_wipe_screen(WipeScreen& s) {
    s.column->addStretch(1);
    s.column->addSpacerItem(new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Maximum));
}

QWidget* wipe_head_row(QWidget* parent, const QString& title, bool danger_pill) {
    QFrame* row = transparent_frame(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title_lbl = make_label(row, title, 26, true, TEXT);
    title_lbl->setObjectName(QStringLiteral("title"));
    layout->addWidget(title_lbl, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (danger_pill) layout->addWidget(_danger_pill(row), 0, Qt::AlignVCenter);
    return row;
}

QPushButton* coral_button(QWidget* parent, const QString& text, int font_px, int w, int h,
                          int radius, std::function<void()> on_click) {
    const ButtonLook look{CORAL, CORAL_DARK, ColorPair::same(WHITE), radius};
    return make_button(parent, text, ui_font(font_px, true), look, w, h, std::move(on_click));
}

QPushButton* outlined_button(QWidget* parent, const QString& text, ColorPair text_color,
                             ColorPair hover, int font_px, int w, int h,
                             std::function<void()> on_click) {
    const ButtonLook look{CARD, hover, text_color, 18, 1.5, CORAL_BORDER};
    return make_button(parent, text, ui_font(font_px, true), look, w, h, std::move(on_click));
}

// Icon and text carry their own vertical margins, and the taller column sets the box height. By
// default the icon column needs 22 + 2 * 18 = 58, so text higher than 58 - 2 * 16 = 26 makes the
// box grow.
RoundedFrame* warning_box(QWidget* parent, const QString& text, const WarningBoxLook& look) {
    auto* box = new RoundedFrame(parent, CORAL_DANGER_BG, look.radius);
    box->setObjectName(QStringLiteral("warning_box"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(look.icon_left, 0, look.text_right, 0);
    row->setSpacing(look.icon_right);

    auto* icon_col = new QVBoxLayout();
    icon_col->setContentsMargins(0, look.icon_v, 0, look.icon_v);
    // The canvas is opaque, so its background has to match the box colour.
    auto* canvas = new Canvas(box, _c(CORAL_DANGER_BG), look.icon_px, look.icon_px);
    canvas->setObjectName(QStringLiteral("warning_icon"));
    draw_icon(canvas, look.icon_px / 2.0, look.icon_px / 2.0, look.icon_px, "warn_info", _c(CORAL));
    icon_col->addWidget(canvas, 0, Qt::AlignCenter);
    row->addLayout(icon_col);

    auto* text_col = new QVBoxLayout();
    text_col->setContentsMargins(0, look.text_v, 0, look.text_v);
    QLabel* label = make_label(box, text, look.text_px, false, look.text_color);
    // warning_text_of finds the label by this name; change both together.
    label->setObjectName(QStringLiteral("warning_text"));
    label->setWordWrap(true);
    label->setMaximumWidth(look.wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_col->addWidget(label);
    row->addLayout(text_col, 1);
    row->addStretch(0);  // width beyond the wrap stays right of the text
    return box;
}

// Measures the card's layout at the time of the call, so fill the card first and call again when
// its content changes. With a pad of 10, content of 300 x 180 asks for 320 x 200. The minimum
// height comes from the layout's minimum size, which may be lower than the requested height.
void fit_to_content(ShadowContainer* container) {
    if (container == nullptr || container->card == nullptr) return;
    QLayout* layout = container->card->layout();
    if (layout == nullptr) return;
    const int pad = container->stretch_shadow.pad;
    const QSize content = layout->sizeHint();
    container->set_requested_size(QSize(content.width() + 2 * pad, content.height() + 2 * pad));
    container->setMinimumHeight(layout->minimumSize().height() + 2 * pad);
}

QLabel* warning_text_of(QWidget* box) {
    return box ? box->findChild<QLabel*>(QStringLiteral("warning_text")) : nullptr;
}

}  // namespace velmora
