// Shared widget builders of the screens.
#include "ui/screens/screen_widgets.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "ui/kit/themed.h"
#include "ui/screens/focus_ring.h"

namespace velmora {

QFont ui_font(int px, bool bold, std::string_view family) {
    QFont font(qstr(family));
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

QLabel* make_label(QWidget* parent, const QString& text, int px, bool bold, ColorPair color,
                   std::string_view family) {
    auto* label = new QLabel(text, parent);
    // Drive names and labels come from the system: a name that looks like
    // markup must show as typed, not be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui_font(px, bold, family));
    Themed::apply(label, [label, color] {
        // A type selector: a label has no child labels, and the widget may
        // be renamed after it is built.
        return QString("QLabel { color: %1; background: transparent; border: none; }")
            .arg(css(color));
    });
    return label;
}

QPushButton* make_button(QWidget* parent, const QString& text, const QFont& font,
                         const ButtonLook& look, int w, int h, std::function<void()> on_click) {
    auto* button = new QPushButton(text, parent);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    if (w > 0) button->setFixedWidth(w);
    if (h > 0) button->setFixedHeight(h);
    set_button_look(button, look);
    if (on_click) QObject::connect(button, &QPushButton::clicked, button, std::move(on_click));
    return button;
}

void set_button_look(QPushButton* button, const ButtonLook& look, int padding) {
    if (button == nullptr) return;
    Themed::apply(button, [look, padding] {
        const QString border =
            look.border_width > 0
                ? QString("border: %1px solid %2;").arg(look.border_width).arg(css(look.border))
                : QString("border: none;");
        // A button that cannot be pressed shows a muted face with a label that
        // stays legible; a filled face would only look broken. The focus ring
        // lies outside the button (add_focus_ring), so its face and border
        // stay as they are.
        const bool clear = look.face == CLEAR_FACE;
        return QString(
                   "QPushButton { background-color: %1; color: %2; border-radius: %3px; %4 "
                   "padding: 0 %5px; outline: none; }"
                   "QPushButton:hover { background-color: %6; }"
                   "QPushButton:disabled { background-color: %7; color: %8; border: none; }")
            .arg(css(look.face), css(look.text))
            .arg(look.radius)
            .arg(border)
            .arg(padding)
            .arg(css(look.hover), clear ? QStringLiteral("transparent") : css(DISABLED_FACE),
                 css(DISABLED_TEXT));
    });
    add_focus_ring(button, look.radius);
}

QFrame* transparent_frame(QWidget* parent, const char* name) {
    auto* frame = new QFrame(parent);
    if (name != nullptr) frame->setObjectName(QString::fromUtf8(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setStyleSheet(
        QString("%1 { background: transparent; border: none; }").arg(own_selector(frame)));
    return frame;
}

namespace {

// Re-cuts the text whenever the label's width changes.
class Elider : public QObject {
  public:
    Elider(QLabel* label) : QObject(label), label_(label), full_(label->text()) {
        label->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Resize) cut();
        return false;
    }

  private:
    void cut() {
        const QString shown =
            label_->fontMetrics().elidedText(full_, Qt::ElideRight, label_->contentsRect().width());
        if (shown != label_->text()) label_->setText(shown);
    }

    QLabel* label_;
    const QString full_;
};

}  // namespace

void elide_label(QLabel* label) {
    if (label == nullptr) return;
    label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    label->setMinimumWidth(0);
    label->setToolTip(label->text());
    if (label->accessibleName().isEmpty()) label->setAccessibleName(label->text());
    new Elider(label);
}

void set_entry_colors(QLineEdit* entry, ColorPair text, ColorPair placeholder) {
    if (entry == nullptr) return;
    QPalette pal = entry->palette();
    pal.setColor(QPalette::Text, qcolor(_c(text)));
    pal.setColor(QPalette::PlaceholderText, qcolor(_c(placeholder)));
    entry->setPalette(pal);
}

void set_label_color(QLabel* label, ColorPair color) {
    if (label == nullptr) return;
    Themed::apply(label, [color] {
        return QString("QLabel { color: %1; background: transparent; border: none; }")
            .arg(css(color));
    });
}

}  // namespace velmora
