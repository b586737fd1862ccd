// Clickable elements: press filters and their accessibility interface.
#include "ui/screens/clickable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "ui/kit/palette.h"

namespace velmora {
namespace {

const char* const ACTION_PROP = "_velmora_click";

const char* const RING_NAME = "focus_ring";

// A 2-pixel outline along a rounded rectangle, over everything the element
// holds and transparent for the mouse; shown only while the element has the
// keyboard focus.
class FocusRing : public QWidget {
  public:
    FocusRing(QWidget* over, double radius) : QWidget(over), radius_(radius) {
        setObjectName(QString::fromUtf8(RING_NAME));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(qcolor(_c(FOCUS_RING)));
        pen.setWidthF(2.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(r, std::max(0.0, radius_ - 1), std::max(0.0, radius_ - 1));
    }

  private:
    double radius_;
};

// Owned by the element; holds the action and filters the press areas.
class ClickAction : public QObject {
  public:
    ClickAction(QWidget* element, std::function<void()> fn) : QObject(element), fn_(std::move(fn)) {
        setObjectName(QString::fromUtf8(ACTION_PROP));
    }

    FocusRing* ring = nullptr;
    bool element_presses = false;  // the element itself is one of the press areas

    void run() const {
        // Copy first: the action may rebuild the screen and so delete us later.
        const std::function<void()> fn = fn_;
        if (fn) fn();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            switch (event->type()) {
                case QEvent::FocusIn:
                    if (ring) {
                        ring->follow();
                        ring->show();
                    }
                    return false;
                case QEvent::FocusOut:
                    if (ring) ring->hide();
                    return false;
                case QEvent::Resize:
                    if (ring && ring->isVisible()) ring->follow();
                    return false;
                case QEvent::KeyPress: {
                    const int key = static_cast<QKeyEvent*>(event)->key();
                    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                        run();
                        return true;
                    }
                    return false;
                }
                default:
                    break;
            }
            if (!element_presses) return false;
        }
        if (event->type() != QEvent::MouseButtonPress) return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        run();
        return true;
    }

  private:
    std::function<void()> fn_;
};

ClickAction* action_of(QWidget* element) {
    if (element == nullptr) return nullptr;
    return element->findChild<ClickAction*>(QString::fromUtf8(ACTION_PROP),
                                            Qt::FindDirectChildrenOnly);
}

class ClickableAccessible : public QAccessibleWidget {
  public:
    explicit ClickableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) press_clickable(widget());
    }
};

QAccessibleInterface* clickable_factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (!object->property(ACTION_PROP).toBool()) return nullptr;
    return new ClickableAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void make_clickable(QWidget* element, const std::vector<QWidget*>& press_areas,
                    std::function<void()> on_click, const QString& name, const QString& description,
                    double ring_radius, QWidget* ring_on) {
    static const bool installed = [] {
        QAccessible::installFactory(clickable_factory);
        return true;
    }();
    (void)installed;
    auto* action = new ClickAction(element, std::move(on_click));
    action->ring = new FocusRing(ring_on ? ring_on : element, ring_radius);
    element->setFocusPolicy(Qt::StrongFocus);
    element->installEventFilter(action);
    for (QWidget* area : press_areas) {
        if (area == element) action->element_presses = true;
        area->installEventFilter(action);
        area->setCursor(Qt::PointingHandCursor);
    }
    element->setProperty(ACTION_PROP, true);
    element->setAccessibleName(name);
    if (!description.isEmpty()) element->setAccessibleDescription(description);
}

QWidget* focus_ring_of(QWidget* element) {
    const ClickAction* action = action_of(element);
    return action ? action->ring : nullptr;
}

std::vector<QWidget*> with_descendants(QWidget* root) {
    std::vector<QWidget*> all{root};
    for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
    return all;
}

bool press_clickable(QWidget* element) {
    const ClickAction* action = action_of(element);
    if (action == nullptr) return false;
    action->run();
    return true;
}

}  // namespace velmora
