// Clickable elements: press filters and their accessibility interface.
#include "ui/screens/clickable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "ui/screens/focus_ring.h"

namespace velmora {
namespace {

// One string does two jobs: it names the ClickAction child that action_of looks up, and it is the
// property on the element that clickable_factory tests.
const char* const ACTION_PROP = "_velmora_click";
const char* const CHECKED_PROP = "_velmora_checked";  // set only on one-of-several choices
const char* const GROUP_PROP = "_velmora_group";      // a frame holding such choices

// Owned by the element; holds the action and filters the press areas.
class ClickAction : public QObject {
  public:
    ClickAction(QWidget* element, std::function<void()> fn) : QObject(element), fn_(std::move(fn)) {
        setObjectName(QString::fromUtf8(ACTION_PROP));
    }

    // The filter sits on the element for its keys in any case; while this is false, mouse presses
    // on the element itself are let through unhandled.
    bool element_presses = false;  // the element itself is one of the press areas

    void run() const {
        // Copy first: the action may rebuild the screen and so delete us later.
        const std::function<void()> fn = fn_;
        // Calling an empty std::function would throw, so an element without an action does nothing
        // here.
        if (fn) fn();
    }

  protected:
    // One filter serves the element and its press areas. Returning true consumes the event, so a
    // press on an inner area does not travel up to an enclosing area and run the action again. The
    // second press of a double click arrives as MouseButtonDblClick and passes by, so a double
    // click runs the action once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            switch (event->type()) {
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

// Looks at direct children only: a clickable nested deeper has its own action, which must not be
// taken for this element's.
ClickAction* action_of(QWidget* element) {
    if (element == nullptr) return nullptr;
    return element->findChild<ClickAction*>(QString::fromUtf8(ACTION_PROP),
                                            Qt::FindDirectChildrenOnly);
}

class ClickableAccessible : public QAccessibleWidget {
  public:
    explicit ClickableAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    // Worked out at each query, because the checked property may be set after this interface
    // exists. Validity decides, not the value: a stored false still makes a radio button.
    QAccessible::Role role() const override {
        return widget()->property(CHECKED_PROP).isValid() ? QAccessible::RadioButton
                                                          : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant checked = widget()->property(CHECKED_PROP);
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) press_clickable(widget());
    }
};

// The properties decide, not the class name. The group test comes first, so a widget marked as
// both is a group; null leaves the object to Qt's other factories.
QAccessibleInterface* clickable_factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    if (object->property(GROUP_PROP).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    if (!object->property(ACTION_PROP).toBool()) return nullptr;
    return new ClickableAccessible(static_cast<QWidget*>(object));
}

void install_factory() {
    static const bool installed = [] {
        QAccessible::installFactory(clickable_factory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// Neither the element nor an area may be null. With no press areas the element still answers to
// the keyboard and to press_clickable.
void make_clickable(QWidget* element, const std::vector<QWidget*>& press_areas,
                    std::function<void()> on_click, const QString& name, const QString& description,
                    double ring_radius, QWidget* ring_on) {
    install_factory();
    auto* action = new ClickAction(element, std::move(on_click));
    add_focus_ring(element, ring_radius, ring_on);
    element->setFocusPolicy(Qt::StrongFocus);
    element->installEventFilter(action);
    for (QWidget* area : press_areas) {
        if (area == element) action->element_presses = true;
        // Qt keeps a filter object once per widget, so an element that is also an area still gets
        // each event once.
        area->installEventFilter(action);
        area->setCursor(Qt::PointingHandCursor);
    }
    element->setProperty(ACTION_PROP, true);
    element->setAccessibleName(name);
    if (!description.isEmpty()) element->setAccessibleDescription(description);
}

// A snapshot with the root first: widgets added later are not in it.
std::vector<QWidget*> with_descendants(QWidget* root) {
    std::vector<QWidget*> all{root};
    for (QWidget* w : root->findChildren<QWidget*>()) all.push_back(w);
    return all;
}

void make_choice_group(QWidget* group, const QString& heading) {
    if (group == nullptr) return;
    install_factory();
    group->setProperty(GROUP_PROP, true);
    group->setAccessibleName(heading);
}

void set_clickable_checked(QWidget* element, bool checked) {
    if (element == nullptr) return;
    const QVariant before = element->property(CHECKED_PROP);
    element->setProperty(CHECKED_PROP, checked);
    // An unset property counts as a change even to false. Calls with false, false, true notify on
    // the first and third.
    if (before.isValid() && before.toBool() == checked) return;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // Marks which state bit changed, not its new value; readers fetch that through state(), so
        // the property is written beforehand.
        changed.checked = true;
        QAccessibleStateChangeEvent event(element, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool press_clickable(QWidget* element) {
    const ClickAction* action = action_of(element);
    if (action == nullptr) return false;
    // The action may delete the element, so nothing after this touches it.
    action->run();
    return true;
}

}  // namespace velmora
