// Elevated cards: a container in the page colour holding a canvas with the card's soft shadow
// (or a dashed outline) and the card itself on top, pad pixels in from every side.
#pragma once

#include <QFrame>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/canvas.h"
#include "ui/kit/palette.h"
#include "ui/kit/shadow.h"
#include "ui/kit/themed.h"

namespace velmora {

// The record a fixed container redraws its looks from.
struct ElevationRecord {
    int w = 0;
    int h = 0;
    double r = 0;
    int pad = 0;
    ShadowSpec shadow;
    // Whether the card grows with the container's width (never below w_min), and the look it
    // shows, so that a new width redraws the same look.
    bool stretch_w = false;
    int w_min = 0;
    std::string mode = "shadow";
};

// Extra options of a stretchable container's card.
struct CardOptions {
    double border_width = 0;
    ColorPair border_color = BORDER;
    std::optional<Qt::CursorShape> cursor;
};

class ShadowContainer : public RoundedFrame {
    Q_OBJECT

  public:
    explicit ShadowContainer(QWidget* parent);

    Canvas* canvas = nullptr;
    RoundedFrame* card = nullptr;
    // Fixed containers only.
    std::optional<ElevationRecord> _elev_wh;

    // Stretchable containers: the look of the shadow and the last card size it was drawn for.
    ShadowSpec stretch_shadow;
    double stretch_radius = 0;
    QFrame* inset = nullptr;
    // Fixed containers ask for their whole size. A stretchable one asks for the size of an
    // empty frame, 200 x 200, whatever its card holds, unless a screen sets another size.
    QSize requested_size;
    void set_requested_size(QSize size);

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void redraw_stretched();
};

// Fixed container with a card of exactly w x h, starting in the look "shadow".
ShadowContainer* _elevated(QWidget* parent, int w, int h, double r = 26,
                           const ShadowSpec& shadow = SHADOW_LG);

// Lets a fixed container's card take the container's whole width (less the shadow margin),
// never narrower than it was built; its height stays.
void _stretch_width(ShadowContainer* container);

// Switches a fixed container's look: "shadow", "dashed", or anything else for flat.
void _set_elevated(ShadowContainer* container, std::string_view mode);

// Stretchable container: the card fills the container less pad on every side and its shadow is
// redrawn on every size change of the card.
ShadowContainer* _make_shadow_container(QWidget* parent, double r = 20,
                                        const ShadowSpec& shadow = SHADOW_SM, ColorPair fg = CARD,
                                        const CardOptions& options = {});

// Filled rounded rectangle from six canvas items: four quarter-disc pies, then two rectangles.
void draw_rounded_rect(Canvas* canvas, double x0, double y0, double x1, double y1, double r,
                       const std::string& fill);

// Dashed rounded outline from eight canvas items: four quarter arcs (top-left, top-right,
// bottom-right, bottom-left), then the top, right, bottom and left lines; each starts its own
// dash pattern.
void draw_dashed_rounded_rect(Canvas* canvas, double x0, double y0, double x1, double y1, double r,
                              const std::string& color, double width = 2,
                              std::vector<double> dash = {6, 4});

}  // namespace velmora
