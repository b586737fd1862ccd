// Restyling of labels and buttons after they were built.
#include "ui/screens/clone_look.h"

#include <QLabel>
#include <QPushButton>

#include "ui/kit/themed.h"

namespace velmora {

void set_label_color(QLabel* label, ColorPair color) {
    if (label == nullptr) return;
    Themed::apply(label, [color] {
        return QString("QLabel { color: %1; background: transparent; border: none; }")
            .arg(css(color));
    });
}

void set_button_look(QPushButton* button, const ButtonLook& look, int padding) {
    if (button == nullptr) return;
    Themed::apply(button, [look, padding] {
        const QString border =
            look.border_width > 0
                ? QString("border: %1px solid %2;").arg(look.border_width).arg(css(look.border))
                : QString("border: none;");
        return QString(
                   "QPushButton { background-color: %1; color: %2; border-radius: %3px; %4 "
                   "padding: 0 %5px; }"
                   "QPushButton:hover { background-color: %6; }"
                   "QPushButton:disabled { color: %7; }")
            .arg(css(look.face), css(look.text))
            .arg(look.radius)
            .arg(border)
            .arg(padding)
            .arg(css(look.hover), css(EMPTY_ICON_FG));
    });
}

}  // namespace velmora
