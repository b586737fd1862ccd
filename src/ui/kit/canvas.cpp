// Painting of canvas items in order over the background colour.
#include "ui/kit/canvas.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "ui/kit/palette.h"

namespace velmora {

// Keeps a list of drawing items and repaints them all, in the order they were added, over a filled
// background. Each add method fills the fields its kind uses and ends in push(), and paintEvent()
// picks those fields by kind. Colours are turned into QColor values when they are set, so a later
// change of appearance alters nothing here until they are set again. The size is fixed only when
// both dimensions are positive, a test sizeHint() repeats.
Canvas::Canvas(QWidget* parent, const std::string& background, int w, int h)
    : QWidget(parent), fixed_(w, h) {
    set_background(background);
    if (w > 0 && h > 0) setFixedSize(w, h);
    // Tells Qt not to clear the widget before painting, which relies on paintEvent() filling the
    // whole area first; without that fill, old pixels could remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::set_background(const std::string& color) {
    background_ = qcolor(color);
    update();
}

std::size_t Canvas::count(CanvasItem::Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        items_.begin(), items_.end(), [kind](const CanvasItem& i) { return i.kind == kind; }));
}

// Items are only appended, so an index holds until clear(). References taken from items() do not:
// growing the vector can move its elements.
std::size_t Canvas::push(CanvasItem item) {
    items_.push_back(std::move(item));
    update();
    return items_.size() - 1;
}

std::size_t Canvas::add_image(QPointF top_left, const QPixmap& image) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Image;
    i.image = image;
    // The box is in logical pixels: a 200 x 100 pixmap with a device pixel ratio of 2 covers 100 x
    // 50.
    i.box = QRectF(top_left, image.deviceIndependentSize());
    return push(std::move(i));
}

std::size_t Canvas::add_image_centered(QPointF centre, const QPixmap& image) {
    const QSizeF s = image.deviceIndependentSize();
    return add_image(centre - QPointF(s.width() / 2, s.height() / 2), image);
}

std::size_t Canvas::add_rectangle(QRectF box, const std::string& fill) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Rectangle;
    i.box = box;
    i.fill = qcolor(fill);
    return push(std::move(i));
}

std::size_t Canvas::add_pie(QRectF box, double start, double extent, const std::string& fill) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Pie;
    i.box = box;
    i.start = start;
    i.extent = extent;
    i.fill = qcolor(fill);
    return push(std::move(i));
}

std::size_t Canvas::add_arc(QRectF box, double start, double extent, const std::string& color,
                            double width, std::vector<double> dash) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Arc;
    i.box = box;
    i.start = start;
    i.extent = extent;
    // Strokes take their colour from outline; fill stays invalid for arcs and lines.
    i.outline = qcolor(color);
    i.width = width;
    i.dash = std::move(dash);
    return push(std::move(i));
}

std::size_t Canvas::add_line(QPointF a, QPointF b, const std::string& color, double width,
                             std::vector<double> dash) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Line;
    i.p0 = a;
    i.p1 = b;
    i.outline = qcolor(color);
    i.width = width;
    i.dash = std::move(dash);
    return push(std::move(i));
}

std::size_t Canvas::add_text(QPointF centre, const QString& text, const QFont& font,
                             const std::string& color) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::Text;
    i.p0 = centre;
    i.text = text;
    i.font = font;
    // Text keeps its colour in fill, where paintEvent() takes the pen colour from.
    i.fill = qcolor(color);
    return push(std::move(i));
}

void Canvas::clear() {
    items_.clear();
    update();
}

// The result can change once the widget has a window, or when that window moves to a screen with
// another ratio, so an image rendered earlier may not match.
double Canvas::render_ratio() const {
    // Before the widget is shown it has no window yet; the primary screen is the best guess.
    if (window() != nullptr && window()->windowHandle() != nullptr) return devicePixelRatioF();
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->devicePixelRatio();
    return 1.0;
}

QSize Canvas::sizeHint() const {
    // With only one positive dimension neither is used, and the layout decides both.
    if (fixed_.width() > 0 && fixed_.height() > 0) return fixed_;
    return QWidget::sizeHint();
}

namespace {

// Flat caps end a stroke exactly at its end points and keep dashes at their stated length; other
// caps would lengthen both.
QPen stroke_pen(const CanvasItem& i) {
    QPen pen(i.outline, i.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // The width is a divisor below, so a zero width stays a solid line.
    if (!i.dash.empty() && i.width > 0) {
        // Qt measures dash lengths in pen widths.
        QList<qreal> pattern;
        // Dashes of 6 on and 3 off at width 2 become 3 and 1.5. Qt expects an even number of
        // entries.
        for (double d : i.dash) pattern << d / i.width;
        pen.setDashPattern(pattern);
    }
    return pen;
}

}  // namespace

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    // The painter's state carries over from one item to the next, so each case sets the hint, pen
    // or brush it depends on.
    for (const CanvasItem& i : items_) {
        switch (i.kind) {
            case CanvasItem::Kind::Image:
                p.drawPixmap(i.box.topLeft(), i.image);
                break;
            case CanvasItem::Kind::Rectangle:
                // Keeps the edges sharp; antialiasing would blend them at fractional positions.
                p.setRenderHint(QPainter::Antialiasing, false);
                p.fillRect(i.box, i.fill);
                break;
            // Item angles grow clockwise, hence the minus signs: start -90 and extent 90 become
            // 1440 and -1440, the quarter from 12 to 3 o'clock. The casts drop anything finer than
            // a sixteenth of a degree.
            case CanvasItem::Kind::Pie: {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(i.fill);
                // Qt counts angles counter-clockwise in sixteenths of a degree.
                p.drawPie(i.box, static_cast<int>(-i.start * 16), static_cast<int>(-i.extent * 16));
                break;
            }
            case CanvasItem::Kind::Arc: {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(stroke_pen(i));
                p.setBrush(Qt::NoBrush);
                // Like the lines, the stroke is centred on the box's outline.
                p.drawArc(i.box, static_cast<int>(-i.start * 16), static_cast<int>(-i.extent * 16));
                break;
            }
            case CanvasItem::Kind::Line:
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(stroke_pen(i));
                p.drawLine(i.p0, i.p1);
                break;
            case CanvasItem::Kind::Text: {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(i.fill);
                p.setFont(i.font);
                // A large area with p0 at its middle lets AlignCenter centre the text on that
                // point, with no need to measure it first.
                const QRectF area(i.p0.x() - 5000, i.p0.y() - 5000, 10000, 10000);
                p.drawText(area, Qt::AlignCenter, i.text);
                break;
            }
        }
    }
}

}  // namespace velmora
