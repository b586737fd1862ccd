// Style sheets that follow the appearance mode.
#include "ui/kit/themed.h"

#include <QPointer>
#include <QVariant>
#include <atomic>

#include "ui/kit/appearance.h"

namespace velmora {

namespace {
// Keeps a widget's style sheet current by running its builder function at once, on every
// appearance change and on every rename. The connections for the two signals are stored as dynamic
// properties on the widget itself, where a later call finds and drops them. RoundedFrame sends its
// constructor and setters through the same path.
constexpr const char* kConnectionProp = "_velmora_themed";
constexpr const char* kRenameProp = "_velmora_themed_rename";

void replace_connection(QWidget* widget, const char* prop, const QMetaObject::Connection& c) {
    const QVariant old = widget->property(prop);
    // On a widget's first call the property is unset and its QVariant invalid, so there is nothing
    // to disconnect.
    if (old.isValid()) QObject::disconnect(old.value<QMetaObject::Connection>());
    widget->setProperty(prop, QVariant::fromValue(c));
}
}  // namespace

void Themed::apply(QWidget* widget, StyleFn fn) {
    if (widget == nullptr) return;
    // The builder may name the widget through own_selector. On a first call the rename connection
    // does not exist yet, so that naming causes no second build.
    widget->setStyleSheet(fn());
    // One connection of each kind per widget; replacing the function drops the old ones.
    QPointer<QWidget> guard(widget);
    replace_connection(widget, kConnectionProp,
                       QObject::connect(&Appearance::instance(), &Appearance::changed, widget,
                                        [guard, fn](bool) {
                                            if (guard) guard->setStyleSheet(fn());
                                        }));
    // Sheets select their widget by object name (own_selector), so a rename
    // must rebuild the sheet or the widget silently loses its style.
    replace_connection(widget, kRenameProp,
                       QObject::connect(widget, &QObject::objectNameChanged, widget,
                                        [guard, fn](const QString&) {
                                            if (guard) guard->setStyleSheet(fn());
                                        }));
}

QString css(const ColorPair& pair) {
    return qstr(_c(pair));
}

QString own_selector(QWidget* widget) {
    static std::atomic<unsigned> next{0};
    if (widget->objectName().isEmpty()) {
        // The counter is shared by all widgets, so two generated names do not collide.
        widget->setObjectName(QString("velmora_w%1").arg(next.fetch_add(1)));
    }
    return "#" + widget->objectName();
}

QString slim_scroll_bar_css(int width, int margin) {
    // Integer division keeps the handle's radius just under half its width: a width of 8 gives 8 /
    // 2 - 1 = 3px.
    return QString(
               "QScrollBar:vertical { background: transparent; width: %1px; margin: %2px 0; "
               "border: none; }"
               "QScrollBar::handle:vertical { background: %3; border-radius: %4px; "
               "min-height: 16px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; "
               "border: none; background: transparent; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
               "background: transparent; }")
        .arg(width)
        .arg(margin)
        .arg(css(DASH))
        .arg(width / 2 - 1);
}

RoundedFrame::RoundedFrame(QWidget* parent, ColorPair fg, double radius, double border_width,
                           ColorPair border)
    : QFrame(parent), fg_(fg), radius_(radius), border_width_(border_width), border_(border) {
    restyle();
}

void RoundedFrame::set_color(ColorPair fg) {
    fg_ = fg;
    restyle();
}

void RoundedFrame::set_border(double width, ColorPair color) {
    border_width_ = width;
    border_ = color;
    restyle();
}

void RoundedFrame::restyle() {
    // The builder reads the fields on each run, so a later mode change shows the latest colours.
    // Capturing this is tied to the frame's life, since the frame is the connections' context
    // object.
    Themed::apply(this, [this] { return sheet(); });
}

QString RoundedFrame::sheet() {
    QString s = QString("%1 { background-color: %2; border-radius: %3px; ")
                    .arg(own_selector(this), css(fg_))
                    .arg(radius_);
    if (border_width_ > 0) {
        s += QString("border: %1px solid %2; ").arg(border_width_).arg(css(border_));
    } else {
        s += "border: none; ";
    }
    return s + "}";
}

}  // namespace velmora
