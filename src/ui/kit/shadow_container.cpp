// The fixed and the stretchable shadow containers and the two canvas primitives.
#include "ui/kit/shadow_container.h"

#include <QCoreApplication>
#include <QEvent>
#include <QResizeEvent>
#include <algorithm>

namespace velmora {

// canvas, card and inset stay null here; _elevated or _make_shadow_container fills them in. A set
// _elev_wh marks a fixed container, an empty one a stretchable container, and resizeEvent branches
// on that.
ShadowContainer::ShadowContainer(QWidget* parent) : RoundedFrame(parent, BG, 0) {}

QSize ShadowContainer::sizeHint() const {
    // A fixed container asks for its full size; a stretchable one for the default size of an
    // empty frame, whatever its card holds.
    if (requested_size.isValid()) return requested_size;
    return {200, 200};
}

// updateGeometry makes a parent layout ask sizeHint again. An invalid size such as QSize() brings
// back the default hint.
void ShadowContainer::set_requested_size(QSize size) {
    requested_size = size;
    updateGeometry();
}

void ShadowContainer::resizeEvent(QResizeEvent* event) {
    RoundedFrame::resizeEvent(event);
    if (_elev_wh) {
        // Fixed: canvas and card keep their places and extra room shows BG, unless the card
        // follows the width.
        ElevationRecord& e = *_elev_wh;
        // With pad 16 and w_min 300, a container 400 wide gives a card of 368; at 320 the floor
        // holds it at 300.
        const int w = std::max(e.w_min, width() - 2 * e.pad);
        if (e.stretch_w && w != e.w) {
            // The record must hold the new width before _set_elevated runs, since the shadow or
            // outline is drawn from it.
            e.w = w;
            canvas->setFixedSize(w + 2 * e.pad, e.h + 2 * e.pad);
            card->setFixedSize(w, e.h);
            _set_elevated(this, e.mode);
        }
        return;
    }
    // Both pointers are null until the factory has made the children, so an earlier resize places
    // nothing.
    if (canvas != nullptr) canvas->setGeometry(0, 0, width(), height());
    if (inset != nullptr) {
        const int pad = stretch_shadow.pad;
        // A container narrower than both margins, say 15 with pad 10, gives an inset of width 0
        // rather than a negative one.
        inset->setGeometry(pad, pad, std::max(0, width() - 2 * pad),
                           std::max(0, height() - 2 * pad));
        if (card != nullptr) card->setGeometry(0, 0, inset->width(), inset->height());
    }
}

// Resizes pass down a chain: the inset's makes the card fill it, and the card's redraws the
// shadow. Setting an unchanged geometry sends no further resize, so the chain ends.
bool ShadowContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inset && event->type() == QEvent::Resize && card != nullptr) {
        card->setGeometry(0, 0, inset->width(), inset->height());
    } else if (watched == card && event->type() == QEvent::Resize) {
        redraw_stretched();
    }
    return RoundedFrame::eventFilter(watched, event);
}

void ShadowContainer::redraw_stretched() {
    const int cw = card->width(), ch = card->height();
    if (cw < 4 || ch < 4) return;  // whatever the canvas shows stays
    const ShadowSpec& s = stretch_shadow;
    const QPixmap pm = card_shadow_photo(cw, ch, stretch_radius, s.dy, s.blur, s.alpha, s.pad,
                                         canvas->render_ratio());
    canvas->clear();
    // The image already includes the margin, so at the canvas origin its shadow lines up with a
    // card placed at (pad, pad).
    canvas->add_image(QPointF(0, 0), pm);
    canvas->_shadow_ref = pm;
}

ShadowContainer* _elevated(QWidget* parent, int w, int h, double r, const ShadowSpec& shadow) {
    const int pad = shadow.pad;
    auto* c = new ShadowContainer(parent);
    c->requested_size = QSize(w + 2 * pad, h + 2 * pad);
    c->setMinimumSize(c->requested_size);
    // The canvas is created before the card because later siblings stack on top. A 300 x 120 card
    // with pad 16 gets a canvas of 332 x 152.
    c->canvas = new Canvas(c, _c(BG), w + 2 * pad, h + 2 * pad);
    c->canvas->move(0, 0);
    c->card = new RoundedFrame(c, CARD, r);
    c->card->setFixedSize(w, h);
    c->card->move(pad, pad);
    // This has to come before _set_elevated, which returns at once without a record. The fields
    // left out keep their defaults, so the card does not stretch yet.
    c->_elev_wh = ElevationRecord{w, h, r, pad, shadow};
    _set_elevated(c, "shadow");
    return c;
}

void _set_elevated(ShadowContainer* container, std::string_view mode) {
    if (container == nullptr || !container->_elev_wh) return;
    container->_elev_wh->mode = std::string(mode);
    const ElevationRecord e = *container->_elev_wh;
    Canvas* canvas = container->canvas;
    // Canvas items add up, so the previous look is removed before the next one is drawn.
    canvas->clear();
    canvas->_shadow_ref = QPixmap();
    if (mode == "shadow") {
        const ShadowSpec& s = e.shadow;
        const QPixmap pm =
            card_shadow_photo(e.w, e.h, e.r, s.dy, s.blur, s.alpha, e.pad, canvas->render_ratio());
        canvas->add_image(QPointF(0, 0), pm);
        canvas->_shadow_ref = pm;
        container->card->set_color(CARD);
    } else if (mode == "dashed") {
        draw_dashed_rounded_rect(canvas, e.pad, e.pad, e.pad + e.w, e.pad + e.h, e.r, _c(DASH), 2,
                                 {6, 4});
        container->card->set_color(EMPTY_BG);
    } else {
        // Flat leaves the canvas empty, but the card's colour must still be reset because the
        // dashed look changes it.
        container->card->set_color(CARD);
    }
}

void _stretch_width(ShadowContainer* container) {
    if (container == nullptr || !container->_elev_wh) return;
    container->_elev_wh->stretch_w = true;
    // Called straight after _elevated, w is still the built width and becomes the floor for later
    // resizes.
    container->_elev_wh->w_min = container->_elev_wh->w;
    container->setMaximumWidth(QWIDGETSIZE_MAX);
    // The size itself has not changed, so Qt would send no resize; this one fits the card to the
    // present width at once.
    QResizeEvent ev(container->size(), container->size());
    QCoreApplication::sendEvent(container, &ev);
}

ShadowContainer* _make_shadow_container(QWidget* parent, double r, const ShadowSpec& shadow,
                                        ColorPair fg, const CardOptions& options) {
    auto* c = new ShadowContainer(parent);
    c->stretch_shadow = shadow;
    c->stretch_radius = r;
    c->canvas = new Canvas(c, _c(BG));
    c->canvas->setGeometry(0, 0, c->width(), c->height());
    c->inset = new QFrame(c);
    // The inset lies above the canvas in the page colour, so the shadow shows only in the margin
    // and the card's rounded corners reveal plain background.
    c->inset->setStyleSheet(QString("%1 { background-color: %2; border: none; }")
                                .arg(own_selector(c->inset), qstr(_c(BG))));
    c->card = new RoundedFrame(c->inset, fg, r, options.border_width, options.border_color);
    if (options.cursor) c->card->setCursor(*options.cursor);
    // The filters must be in place before the event below, or the card's first resize would draw
    // no shadow.
    c->inset->installEventFilter(c);
    c->card->installEventFilter(c);
    // Place the children for the container's present size.
    QResizeEvent ev(c->size(), c->size());
    QCoreApplication::sendEvent(c, &ev);
    return c;
}

// Angles run clockwise from 3 o'clock. For a 100 x 60 box with r 10, the rectangles cover x 10 to
// 90 at full height and y 10 to 50 at full width, leaving four 10 x 10 corners to the pies. r is
// not clamped, so it must not exceed half the shorter side.
void draw_rounded_rect(Canvas* canvas, double x0, double y0, double x1, double y1, double r,
                       const std::string& fill) {
    const double d = 2 * r;
    canvas->add_pie(QRectF(x0, y0, d, d), 180, 90, fill);        // top-left
    canvas->add_pie(QRectF(x1 - d, y0, d, d), 270, 90, fill);    // top-right
    canvas->add_pie(QRectF(x1 - d, y1 - d, d, d), 0, 90, fill);  // bottom-right
    canvas->add_pie(QRectF(x0, y1 - d, d, d), 90, 90, fill);     // bottom-left
    canvas->add_rectangle(QRectF(QPointF(x0 + r, y0), QPointF(x1 - r, y1)), fill);
    canvas->add_rectangle(QRectF(QPointF(x0, y0 + r), QPointF(x1, y1 - r)), fill);
}

void draw_dashed_rounded_rect(Canvas* canvas, double x0, double y0, double x1, double y1, double r,
                              const std::string& color, double width, std::vector<double> dash) {
    const double d = 2 * r;
    canvas->add_arc(QRectF(x0, y0, d, d), 180, 90, color, width, dash);
    canvas->add_arc(QRectF(x1 - d, y0, d, d), 270, 90, color, width, dash);
    canvas->add_arc(QRectF(x1 - d, y1 - d, d, d), 0, 90, color, width, dash);
    canvas->add_arc(QRectF(x0, y1 - d, d, d), 90, 90, color, width, dash);
    canvas->add_line(QPointF(x0 + r, y0), QPointF(x1 - r, y0), color, width, dash);
    canvas->add_line(QPointF(x1, y0 + r), QPointF(x1, y1 - r), color, width, dash);
    canvas->add_line(QPointF(x0 + r, y1), QPointF(x1 - r, y1), color, width, dash);
    canvas->add_line(QPointF(x0, y0 + r), QPointF(x0, y1 - r), color, width, dash);
}

}  // namespace velmora
