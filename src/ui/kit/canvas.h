// A small drawing canvas: a plain background colour and a list of items (image, rectangle,
// pie slice, arc, line, text) painted in order. Items stay inspectable for tests and screens.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace velmora {

struct CanvasItem {
    enum class Kind { Image, Rectangle, Pie, Arc, Line, Text };
    Kind kind = Kind::Rectangle;
    // Rectangle, Pie, Arc: the bounding box. Image: the area it covers, in logical pixels.
    QRectF box;
    // Line: its two ends. Text: the centre point.
    QPointF p0, p1;
    // Pie, Arc: degrees, 0 at 3 o'clock, growing clockwise.
    double start = 0;
    double extent = 0;
    QColor fill;     // Rectangle, Pie, Text (the text colour); invalid: not filled
    QColor outline;  // Arc, Line (the stroke colour)
    double width = 1;
    std::vector<double> dash;  // on/off lengths in pixels; empty: solid
    QPixmap image;
    QString text;
    QFont font;
};

class Canvas : public QWidget {
    Q_OBJECT

  public:
    // A canvas of fixed size w x h (0 leaves the size to the layout) in a resolved colour.
    Canvas(QWidget* parent, const std::string& background, int w = 0, int h = 0);

    void set_background(const std::string& color);
    QColor background() const { return background_; }

    const std::vector<CanvasItem>& items() const { return items_; }
    std::size_t count(CanvasItem::Kind kind) const;

    // Each returns the index of the new item.
    std::size_t add_image(QPointF top_left, const QPixmap& image);
    std::size_t add_image_centered(QPointF centre, const QPixmap& image);
    std::size_t add_rectangle(QRectF box, const std::string& fill);
    std::size_t add_pie(QRectF box, double start, double extent, const std::string& fill);
    std::size_t add_arc(QRectF box, double start, double extent, const std::string& color,
                        double width, std::vector<double> dash = {});
    std::size_t add_line(QPointF a, QPointF b, const std::string& color, double width,
                         std::vector<double> dash = {});
    std::size_t add_text(QPointF centre, const QString& text, const QFont& font,
                         const std::string& color);

    // Deletes every item; the reference lists below are kept.
    void clear();

    // The device pixel ratio images for this canvas should be rendered at.
    double render_ratio() const;

    // Every icon image placed on this canvas; only grows, so each image outlives its use.
    std::vector<QPixmap> _icon_refs;
    // The shadow image shown, if any.
    QPixmap _shadow_ref;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::size_t push(CanvasItem item);

    QColor background_;
    QSize fixed_;
    std::vector<CanvasItem> items_;
};

}  // namespace velmora
