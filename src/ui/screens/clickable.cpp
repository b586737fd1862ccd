// Clickable elements: press filters and their accessibility interface.
#include "ui/screens/clickable.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace velmora {
namespace {

const char* const ACTION_PROP = "_velmora_click";

// Owned by the element; holds the action and filters the press areas.
class ClickAction : public QObject {
  public:
    ClickAction(QWidget* element, std::function<void()> fn) : QObject(element), fn_(std::move(fn)) {
        setObjectName(QString::fromUtf8(ACTION_PROP));
    }

    void run() const {
        // Copy first: the action may rebuild the screen and so delete us later.
        const std::function<void()> fn = fn_;
        if (fn) fn();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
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
                    std::function<void()> on_click, const QString& name,
                    const QString& description) {
    static const bool installed = [] {
        QAccessible::installFactory(clickable_factory);
        return true;
    }();
    (void)installed;
    auto* action = new ClickAction(element, std::move(on_click));
    for (QWidget* area : press_areas) {
        area->installEventFilter(action);
        area->setCursor(Qt::PointingHandCursor);
    }
    element->setProperty(ACTION_PROP, true);
    element->setAccessibleName(name);
    if (!description.isEmpty()) element->setAccessibleDescription(description);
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
