// Shadow images, the shadow cache, the shadow containers and the two canvas primitives.
#include "ui/kit/shadow.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QHBoxLayout>

#include "kit_test_util.h"
#include "ui/kit/lru_cache.h"
#include "ui/kit/shadow_container.h"

namespace velmora {
namespace {

// Centre of mass of the opacity, in pixel coordinates, and the highest opacity found.
struct Moments {
    double cx = 0, cy = 0;
    int max_alpha = 0;
};

// Reads the fourth byte of each four-byte pixel, so the image must store its alpha there. Each
// pixel counts at its centre, hence the 0.5; that makes the result comparable with a QRectF's
// centre.
Moments alpha_moments(const QImage& img) {
    Moments m;
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const int a = p[4 * x + 3];
            sum += a;
            m.cx += a * (x + 0.5);
            m.cy += a * (y + 0.5);
            m.max_alpha = std::max(m.max_alpha, a);
        }
    }
    // In a wholly clear image the sum is 0 and both centres become NaN; max_alpha is still 0, and
    // it is the one field to read then.
    m.cx /= sum;
    m.cy /= sum;
    return m;
}

TEST(Shadow, SizesPlacementAndOpacityOfBothPresets) {
    struct Case {
        ShadowSpec spec;
        QSize size;
        QRectF shape;  // the unblurred shape in final pixels
        int opacity;
    };
    // The pad goes on both sides: 340 + 2 * 16 = 372 and 210 + 2 * 16 = 242. The shape starts at
    // the pad, and vertically at pad plus dy, so the large preset's top edge is at 20 and its
    // bottom edge at 20 + 210 = 230.
    const Case cases[] = {{SHADOW_LG, {372, 242}, QRectF(QPointF(16, 20), QPointF(356, 230)), 15},
                          {SHADOW_SM, {360, 230}, QRectF(QPointF(10, 12), QPointF(350, 222)), 13}};
    for (const Case& c : cases) {
        const ShadowSpec& s = c.spec;
        const QImage img = render_card_shadow_image(340, 210, 26, s.dy, s.blur, s.alpha, s.pad);
        ASSERT_EQ(img.size(), c.size);
        EXPECT_EQ(shadow_opacity(s.alpha), c.opacity);
        const Moments m = alpha_moments(img);
        // Blurring keeps the centre of mass: it is the shape's centre, moved down by dy.
        EXPECT_NEAR(m.cx, c.shape.center().x(), 0.3);
        EXPECT_NEAR(m.cy, c.shape.center().y(), 0.3);
        // Far inside, the blur leaves the shape's own opacity; the corners stay clear.
        EXPECT_EQ(m.max_alpha, c.opacity);
        // The two opposite corners are the places furthest from the shape, so a blur cut off by
        // too small a pad would show here first.
        EXPECT_EQ(test::alpha_at(img, 0, 0), 0);
        EXPECT_EQ(test::alpha_at(img, c.size.width() - 1, c.size.height() - 1), 0);
        // Straight colour: the shadow's colour, blurred alike with the opacity.
        const QColor mid = img.pixelColor(c.size.width() / 2, c.size.height() / 2);
        // Exact colours at such a low opacity need straight storage. Premultiplied at alpha 15,
        // the green 54 would be stored as 3 and read back as 51.
        EXPECT_EQ(mid.red(), 51);
        EXPECT_EQ(mid.green(), 54);
        EXPECT_EQ(mid.blue(), 74);
    }
}

TEST(Shadow, SharpShapeEdgesWithoutBlur) {
    // blur 0 shows the shape itself: from (pad, pad + dy) to (pad + w, pad + dy + h).
    const QImage img = render_card_shadow_image(40, 20, 1, 3, 0, 1.0, 5);
    // 40 + 2 * 5 by 20 + 2 * 5. The shape covers x from 5 to 45 and y from 5 + 3 = 8 to 28, and
    // each pair of samples below lies on either side of one of these edges.
    ASSERT_EQ(img.size(), QSize(50, 30));
    // Lanczos rings a little next to a hard edge.
    EXPECT_LE(test::alpha_at(img, 25, 6), 8);
    EXPECT_GE(test::alpha_at(img, 25, 9), 245);
    // Row 18 is halfway down the shape, so only the left edge at 5 and the right edge at 45
    // matter.
    EXPECT_LE(test::alpha_at(img, 3, 18), 8);
    EXPECT_GE(test::alpha_at(img, 6, 18), 245);
    EXPECT_GE(test::alpha_at(img, 43, 18), 245);
    EXPECT_LE(test::alpha_at(img, 46, 18), 8);
    EXPECT_GE(test::alpha_at(img, 25, 26), 245);
    EXPECT_LE(test::alpha_at(img, 25, 29), 8);
}

TEST(Shadow, RadiusBelowOneIsDrawnAsOneAndAlphaIsClamped) {
    // No offset and no blur, so two results can differ only through radius or alpha.
    auto render = [](double r, double alpha) {
        return render_card_shadow_image(60, 40, r, 0, 0, alpha, 4);
    };
    EXPECT_EQ(render(0, 1.0), render(1, 1.0));
    EXPECT_EQ(render(0.7, 1.0), render(1, 1.0));
    // Shows that the radius does change the pixels, without which the two equalities above would
    // prove nothing.
    EXPECT_NE(render(0, 1.0), render(3, 1.0));
    EXPECT_EQ(render(0, 1.7), render(0, 1.0));
    EXPECT_EQ(shadow_opacity(-0.2), 0);
    EXPECT_EQ(shadow_opacity(1.7), 255);
    const QImage none = render(0, -0.5);
    EXPECT_EQ(alpha_moments(none).max_alpha, 0);
}

TEST(Shadow, CacheSharesImagesPerKey) {
    clear_shadow_cache();
    // Hits and misses are compared with this snapshot, so the test does not depend on whether
    // clearing resets the counters.
    const CacheStats before = shadow_cache_stats();
    const QPixmap a = card_shadow_photo(200, 80, 18, 2, 10, 0.05, 10);
    // The key drops the fractions: 200.7 becomes 200 and 18.9 becomes 18. Rounding would give 201
    // and 19, and a second image.
    const QPixmap b = card_shadow_photo(200.7, 80.2, 18.9, 2, 10, 0.05, 10);  // same key
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    // One pixel wider is a different key and the second miss.
    card_shadow_photo(201, 80, 18, 2, 10, 0.05, 10);
    const CacheStats after = shadow_cache_stats();
    EXPECT_EQ(after.misses - before.misses, 2u);
    EXPECT_EQ(after.hits - before.hits, 1u);
    EXPECT_EQ(after.entries, 2u);
    // The pad of 10 counts on both sides: 200 + 20 by 80 + 20.
    EXPECT_EQ(a.deviceIndependentSize(), QSizeF(220, 100));
}

TEST(Shadow, LiveResizingStaysWithinTheCacheBudget) {
    EXPECT_LE(shadow_cache_stats().max_bytes, std::size_t{64} << 20);
    // A long drag over many window sizes, against a small budget so the test stays quick: the
    // cache drops the oldest sizes and keeps the newest.
    const std::size_t budget = shadow_cache_stats().max_bytes;
    // At four bytes per pixel the widest image takes 318 * 140 * 4 = 178080 bytes, so only a
    // handful fit into 1 MiB.
    set_shadow_cache_budget(1u << 20);
    // 100 different widths, 100 to 298, each with its own key.
    for (int w = 100; w < 300; w += 2) card_shadow_photo(w, 120, 18, 2, 10, 0.05, 10);
    const CacheStats s = shadow_cache_stats();
    EXPECT_LE(s.bytes, std::size_t{1} << 20);
    EXPECT_GT(s.entries, 3u);
    EXPECT_LT(s.entries, 100u);
    const std::size_t misses = s.misses;
    // The last width of the loop must still be there, so the miss count stays as it was.
    card_shadow_photo(298, 120, 18, 2, 10, 0.05, 10);
    EXPECT_EQ(shadow_cache_stats().misses, misses);
    card_shadow_photo(100, 120, 18, 2, 10, 0.05, 10);  // long gone
    EXPECT_EQ(shadow_cache_stats().misses, misses + 1);
    // The cache outlives this test, so later tests need the former budget back.
    set_shadow_cache_budget(budget);
}

TEST(LruCache, DropsLeastRecentlyUsedFirst) {
    // The limit applies to the summed costs, the third argument of put, not to the number of
    // entries.
    kit::LruCache<int, int> c(3);
    c.put(1, 10, 1);
    c.put(2, 20, 1);
    c.put(3, 30, 1);
    ASSERT_NE(c.get(1), nullptr);  // 1 is now the most recent
    // The total would be 4 against a limit of 3. Entry 2 goes, because the get above moved 1 ahead
    // of it.
    c.put(4, 40, 1);
    EXPECT_FALSE(c.contains(2));
    EXPECT_TRUE(c.contains(1));
    c.put(5, 50, 10);  // too big alone: it stays, everything else goes
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(*c.get(5), 50);
    // The old cost of 10 must be taken off before the new one is added; otherwise the cache would
    // count 11 and believe itself over its limit.
    c.put(5, 51, 1);  // replacing keeps the count right
    EXPECT_EQ(c.cost(), 1u);
    EXPECT_EQ(*c.get(5), 51);
}

std::size_t images(const Canvas* c) {
    return c->count(CanvasItem::Kind::Image);
}

TEST(ShadowContainer, FixedContainerLayout) {
    test::ScopedMode light(Appearance::Mode::Light);
    QWidget parent;
    ShadowContainer* c = _elevated(&parent, 340, 210);
    EXPECT_EQ(c->sizeHint(), QSize(372, 242));
    EXPECT_EQ(c->canvas->geometry(), QRect(0, 0, 372, 242));
    // The card sits at the pad on both axes; dy moves only the shadow within the picture.
    EXPECT_EQ(c->card->geometry(), QRect(16, 16, 340, 210));
    EXPECT_DOUBLE_EQ(c->card->radius(), 26);
    ASSERT_TRUE(c->_elev_wh.has_value());
    EXPECT_EQ(c->_elev_wh->pad, 16);
    EXPECT_EQ(images(c->canvas), 1u);
    EXPECT_EQ(c->canvas->background(), QColor("#f4f6fb"));
    // In a stretching layout the extra room shows BG; canvas and card keep their places.
    auto* lay = new QHBoxLayout(&parent);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(c);
    parent.resize(600, 400);
    parent.show();
    // Layouts pass on sizes through events, so the geometry is settled only after these have run.
    QCoreApplication::processEvents();
    EXPECT_GT(c->width(), 372);
    EXPECT_EQ(c->card->geometry(), QRect(16, 16, 340, 210));
    EXPECT_EQ(c->canvas->geometry(), QRect(0, 0, 372, 242));
}

TEST(ShadowContainer, SwitchingLooksBackAndForthLeavesOneThing) {
    test::ScopedMode light(Appearance::Mode::Light);
    QWidget parent;
    ShadowContainer* c = _elevated(&parent, 300, 120, 26, SHADOW_LG);
    // Going round several times makes leftovers visible: a look drawn on top of the previous one
    // would raise the item counts.
    for (int round = 0; round < 3; ++round) {
        _set_elevated(c, "dashed");
        EXPECT_EQ(c->canvas->items().size(), 8u);
        EXPECT_EQ(c->canvas->count(CanvasItem::Kind::Arc), 4u);
        EXPECT_EQ(c->canvas->count(CanvasItem::Kind::Line), 4u);
        EXPECT_EQ(c->card->color(), EMPTY_BG);
        EXPECT_EQ(c->canvas->items()[0].outline, QColor("#d6dae8"));
        _set_elevated(c, "shadow");
        EXPECT_EQ(c->canvas->items().size(), 1u);
        EXPECT_EQ(images(c->canvas), 1u);
        EXPECT_EQ(c->card->color(), CARD);
        // While the shadow look is on, the canvas holds on to the pixmap it shows.
        EXPECT_FALSE(c->canvas->_shadow_ref.isNull());
        _set_elevated(c, "flat");
        // The flat look has to remove the drawing and also keep the card's normal colour, not the
        // one of the dashed look.
        EXPECT_TRUE(c->canvas->items().empty());
        EXPECT_EQ(c->card->color(), CARD);
    }
}

TEST(ShadowContainer, StretchableFollowsItsCard) {
    test::ScopedMode light(Appearance::Mode::Light);
    QWidget parent;
    auto* lay = new QGridLayout(&parent);
    // Without margins the container gets the whole window, so the sizes below follow directly from
    // the parent's.
    lay->setContentsMargins(0, 0, 0, 0);
    CardOptions opts;
    opts.border_width = 1;
    opts.cursor = Qt::PointingHandCursor;
    ShadowContainer* c = _make_shadow_container(&parent, 18, SHADOW_SM, CARD, opts);
    lay->addWidget(c, 0, 0);
    // Only a container of fixed size records its measures; this one takes them from its layout.
    EXPECT_FALSE(c->_elev_wh.has_value());
    EXPECT_TRUE(c->canvas->items().empty());
    EXPECT_EQ(c->sizeHint(), QSize(200, 200));  // independent of what the card holds
    parent.resize(320, 140);
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c->size(), QSize(320, 140));
    EXPECT_EQ(c->canvas->geometry(), QRect(0, 0, 320, 140));
    // The container less the pad of 10 on each side: 320 - 20 by 140 - 20.
    EXPECT_EQ(c->card->size(), QSize(300, 120));
    EXPECT_EQ(c->card->mapTo(c, QPoint(0, 0)), QPoint(10, 10));
    EXPECT_EQ(c->card->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(c->card->border_width(), 1);
    ASSERT_EQ(c->canvas->items().size(), 1u);
    EXPECT_EQ(c->canvas->items()[0].box, QRectF(0, 0, 320, 140));
    parent.resize(400, 160);
    QCoreApplication::processEvents();
    // Still one item after resizing: the new shadow replaces the old one and does not pile up on
    // it.
    ASSERT_EQ(c->canvas->items().size(), 1u);
    EXPECT_EQ(c->canvas->items()[0].box, QRectF(0, 0, 400, 160));
}

TEST(ShadowContainer, TinyCardDrawsNoShadow) {
    QWidget parent;
    ShadowContainer* c = _make_shadow_container(&parent);
    c->resize(320, 23);  // the card: 300 x 3
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(c->card->size(), QSize(300, 3));
    EXPECT_TRUE(c->canvas->items().empty());
    // The card is now 300 x 40, large enough for a shadow.
    c->resize(320, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(images(c->canvas), 1u);
    c->resize(320, 22);  // too small again: the last shadow stays
    QCoreApplication::processEvents();
    EXPECT_EQ(images(c->canvas), 1u);
    // The box keeps the size of the last shadow drawn and does not follow the container down to
    // 320 x 22.
    EXPECT_EQ(c->canvas->items()[0].box.size(), QSizeF(320, 60));
}

TEST(CanvasPrimitives, RoundedRectAndDashedOutlineItems) {
    Canvas canvas(nullptr, "#ffffff", 60, 60);
    draw_rounded_rect(&canvas, 0, 0, 52, 52, 16, "#e8ebff");
    // A reference, so it also shows the items drawn after clear() further down.
    const auto& it = canvas.items();
    ASSERT_EQ(it.size(), 6u);
    // Clockwise from the top left. Each box is twice the radius wide, 32, and the far ones start
    // at 52 - 32 = 20.
    const QRectF corners[] = {{0, 0, 32, 32}, {20, 0, 32, 32}, {20, 20, 32, 32}, {0, 20, 32, 32}};
    // Clockwise from 3 o'clock, as y points down: the top left quarter runs from 180 (left) to 270
    // (top).
    const double starts[] = {180, 270, 0, 90};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(it[i].kind, CanvasItem::Kind::Pie);
        EXPECT_EQ(it[i].box, corners[i]);
        EXPECT_EQ(it[i].start, starts[i]);
        EXPECT_EQ(it[i].extent, 90);
        EXPECT_EQ(it[i].fill, QColor("#e8ebff"));
    }
    // Two overlapping bars form a cross that fills all but the four corners, which the pies round
    // off.
    EXPECT_EQ(it[4].box, QRectF(QPointF(16, 0), QPointF(36, 52)));
    EXPECT_EQ(it[5].box, QRectF(QPointF(0, 16), QPointF(52, 36)));
    // The painted square: corner outside the rounding stays background, the middle is filled.
    const QImage img = canvas.grab().toImage();
    EXPECT_EQ(img.pixelColor(26, 26), QColor("#e8ebff"));
    EXPECT_EQ(img.pixelColor(0, 0), QColor("#ffffff"));
    EXPECT_EQ(img.pixelColor(55, 55), QColor("#ffffff"));

    canvas.clear();
    draw_dashed_rounded_rect(&canvas, 16, 16, 356, 226, 26, "#d6dae8");
    ASSERT_EQ(it.size(), 8u);
    EXPECT_EQ(it[0].box, QRectF(16, 16, 52, 52));
    // The far corner's box ends at (356, 226) and is 2 * 26 = 52 wide, so it starts at (304, 174).
    EXPECT_EQ(it[2].box, QRectF(304, 174, 52, 52));
    // The straight edges leave out the corners: the top one runs from 16 + 26 = 42 to 356 - 26 =
    // 330.
    EXPECT_EQ(it[4].p0, QPointF(42, 16));
    EXPECT_EQ(it[4].p1, QPointF(330, 16));
    EXPECT_EQ(it[5].p0, QPointF(356, 42));
    EXPECT_EQ(it[7].p1, QPointF(16, 200));
    for (const CanvasItem& i : it) {
        EXPECT_EQ(i.width, 2);
        EXPECT_EQ(i.dash, (std::vector<double>{6, 4}));
    }
}

}  // namespace
}  // namespace velmora
