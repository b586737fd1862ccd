// Restyling of labels and buttons after they were built.
#include "ui/screens/clone_look.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/kit/themed.h"

namespace velmora {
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

void set_label_color(QLabel* label, ColorPair color) {
    if (label == nullptr) return;
    Themed::apply(label, [color] {
        return QString("QLabel { color: %1; background: transparent; border: none; }")
            .arg(css(color));
    });
}

}  // namespace velmora
