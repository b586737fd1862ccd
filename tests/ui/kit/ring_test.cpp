// Ring geometry, the ring image, its cache, clamping and the texts.
#include <gtest/gtest.h>

#include <cmath>

#include "kit_test_util.h"
#include "ui/kit/ring_progress.h"

namespace velmora {
namespace {

TEST(Ring, StrokeWidthsRoundHalvesToEven) {
    struct Case {
        int size;
        int width;
    };
    for (const Case& c : {Case{10, 6}, Case{60, 6}, Case{65, 6}, Case{66, 7}, Case{140, 14},
                          Case{145, 14}, Case{155, 16}, Case{190, 19}}) {
        EXPECT_EQ(ring_stroke_width(c.size), c.width) << c.size;
    }
}

TEST(Ring, FractionKeysHaveFourDecimals) {
    // Both fractions round to 1234 ten-thousandths (1234.4 and 1234.1).
    EXPECT_EQ(ring_fraction_key(0.12344), ring_fraction_key(0.12341));
    EXPECT_NE(ring_fraction_key(0.1234), ring_fraction_key(0.1235));
    EXPECT_EQ(ring_fraction_key(-0.5), 0);
    EXPECT_EQ(ring_fraction_key(1.7), 10000);
    // NaN needs a key of its own choosing, since converting it to an integer is undefined in C++.
    EXPECT_EQ(ring_fraction_key(std::nan("")), 0);

    // Starting from an empty cache lets the entry count at the end be exact: four requests, but
    // only the keys 1234 and 1235.
    RingProgress::clear_cache();
    const QPixmap a = RingProgress::_ring_photo(140, 0.12344);
    const QPixmap b = RingProgress::_ring_photo(140, 0.12341);
    const QPixmap c = RingProgress::_ring_photo(140, 0.1234);
    const QPixmap d = RingProgress::_ring_photo(140, 0.1235);
    // Copies of a QPixmap share their cacheKey, while a second rendering would get a new one, so
    // equal keys prove that the image came from the cache.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_NE(c.cacheKey(), d.cacheKey());
    EXPECT_EQ(a.cacheKey(), c.cacheKey());  // 0.1234 rounds to the same key as 0.12344
    EXPECT_EQ(RingProgress::cache_stats().entries, 2u);
}

// Colour of the ring image at angle deg (0 at 3 o'clock, clockwise) on the reference circle.
QColor at_angle(const QImage& img, double deg, double radius) {
    // Image rows grow downwards, so a positive sine moves down and angles run clockwise. With a
    // width of 140 and a radius of 61, 90 degrees lands on pixel (70, 131).
    const double t = deg * M_PI / 180.0, c = img.width() / 2.0;
    return img.pixelColor(static_cast<int>(c + radius * std::cos(t)),
                          static_cast<int>(c + radius * std::sin(t)));
}

TEST(Ring, ArcRunsClockwiseFromTwelveOclock) {
    const QImage quarter = render_ring_image(140, 0.25, "#e8ebff", "#5b6bf5");
    ASSERT_EQ(quarter.size(), QSize(140, 140));
    // The middle of the band: the stroke is 14 wide at this size, so it covers 61 - 7 = 54 to 61 +
    // 7 = 68.
    const double R = 61;                                     // 244 working pixels
    EXPECT_EQ(at_angle(quarter, -45, R).name(), "#5b6bf5");  // half way 12 -> 3 o'clock
    // name() leaves out the alpha, so these lines compare colour only; the band's opacity is
    // checked further down.
    EXPECT_EQ(at_angle(quarter, 90, R).name(), "#e8ebff");   // 6 o'clock: track
    EXPECT_EQ(at_angle(quarter, 180, R).name(), "#e8ebff");
    // The round ends reach a little past both ends of the arc.
    EXPECT_EQ(at_angle(quarter, -93, R).name(), "#5b6bf5");
    // A round end has a radius of 7, which at 61 pixels out covers about 6.6 degrees. So 3 degrees
    // past the end is still arc and 10 degrees is track.
    EXPECT_EQ(at_angle(quarter, 3, R).name(), "#5b6bf5");
    EXPECT_EQ(at_angle(quarter, 10, R).name(), "#e8ebff");
    // The band: 54 to 68 pixels out from the centre; inside and outside are clear.
    EXPECT_EQ(quarter.pixelColor(70, 70).alpha(), 0);
    EXPECT_EQ(quarter.pixelColor(70 + 50, 70).alpha(), 0);
    // The samples lie 2 pixels inside the band's edges and 1 pixel outside, and the limits 245 and
    // 8 leave room for the softening of the resize.
    EXPECT_GE(quarter.pixelColor(70 + 56, 70).alpha(), 245);
    EXPECT_GE(quarter.pixelColor(70 + 66, 70).alpha(), 245);
    EXPECT_LE(quarter.pixelColor(70 + 69, 70).alpha(), 8);
}

TEST(Ring, EmptyAndFullRings) {
    const QImage empty = render_ring_image(140, 0.0, "#e8ebff", "#5b6bf5");
    const QImage full = render_ring_image(140, 1.0, "#e8ebff", "#5b6bf5");
    // 48 samples, among them -90, where the full arc's two ends meet and a gap would show.
    for (double deg = -180; deg < 180; deg += 7.5) {
        EXPECT_EQ(at_angle(empty, deg, 61).name(), "#e8ebff") << deg;
        EXPECT_EQ(at_angle(full, deg, 61).name(), "#5b6bf5") << deg;
    }
    // QImage compares by content here, so a fraction out of range must give the same pixels as the
    // nearest limit.
    EXPECT_EQ(render_ring_image(140, -0.5, "#e8ebff", "#5b6bf5"), empty);
    EXPECT_EQ(render_ring_image(140, 1.7, "#e8ebff", "#5b6bf5"), full);
}

// Size and fraction are the same in both requests and the cache is not cleared in between, so a
// lookup that ignored the mode would return the light picture again.
TEST(Ring, AModeSwitchNeverShowsTheOldModesTrack) {
    QImage light_img, dark_img;
    {
        test::ScopedMode light(Appearance::Mode::Light);
        light_img = RingProgress::_ring_photo(140, 0.25).toImage();
    }
    {
        test::ScopedMode dark(Appearance::Mode::Dark);
        dark_img = RingProgress::_ring_photo(140, 0.25).toImage();
    }
    // 6 o'clock lies on the track, away from the quarter arc.
    EXPECT_EQ(at_angle(light_img, 90, 61).name(), "#e8ebff");
    EXPECT_EQ(at_angle(dark_img, 90, 61).name(), "#23273f");
}

TEST(Ring, SetClampsTheFractionAndKeepsTheTexts) {
    test::ScopedMode light(Appearance::Mode::Light);
    RingProgress ring(nullptr, 140, BG);
    EXPECT_EQ(ring.size(), 140);
    EXPECT_EQ(ring.sizeHint(), QSize(140, 140));
    EXPECT_EQ(ring.background(), QColor("#f4f6fb"));
    EXPECT_EQ(ring.frac(), 0.0);
    EXPECT_EQ(ring.center_lines()[0], "0 %");
    EXPECT_EQ(ring.center_lines()[1], "");
    // Only the fraction is clamped; the caller's text is shown as given, even where it contradicts
    // the arc.
    ring.set(-0.5, {"-50 %", "x"});
    EXPECT_EQ(ring.frac(), 0.0);
    EXPECT_EQ(ring.center_lines()[0], "-50 %");
    ring.set(1.7, {"170 %", "12.0 GB"});
    EXPECT_EQ(ring.frac(), 1.0);
    // The widget looks its picture up under the clamped fraction, so it holds the very pixmap that
    // a request for 1.0 returns.
    EXPECT_EQ(ring.photo().cacheKey(), RingProgress::_ring_photo(140, 1.0).cacheKey());
}

TEST(Ring, TextsAreCentredAtTheirPointsInPoints) {
    test::ScopedMode dark(Appearance::Mode::Dark);
    RingProgress ring(nullptr, 140, BG);
    ring.set(0.5, {"50 %", "Durchgang 1/3"});
    const auto& items = ring.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, CanvasItem::Kind::Image);
    EXPECT_EQ(items[0].box, QRectF(0, 0, 140, 140));
    EXPECT_EQ(items[1].kind, CanvasItem::Kind::Text);
    // Both texts sit on the vertical centre line, the first 10 pixels above the middle (70) and
    // the second 16 below it.
    EXPECT_EQ(items[1].p0, QPointF(70, 60));
    EXPECT_EQ(items[1].text, "50 %");
    EXPECT_EQ(items[1].font.pointSizeF(), 22);
    EXPECT_TRUE(items[1].font.bold());
    EXPECT_EQ(items[1].font.family(), "Quicksand");
    EXPECT_EQ(items[1].fill, QColor("#f2f3f9"));
    EXPECT_EQ(items[2].p0, QPointF(70, 86));
    // 11 points, made smaller where the line would reach the band.
    EXPECT_EQ(items[2].font.pointSizeF(),
              RingProgress::line_font(140, 1, "Durchgang 1/3").pointSizeF());
    EXPECT_LE(items[2].font.pointSizeF(), 11);
    EXPECT_FALSE(items[2].font.bold());
    EXPECT_EQ(items[2].fill, QColor("#9095b3"));
    EXPECT_EQ(ring.background(), QColor("#0b0d14"));
}

TEST(Ring, CacheStaysBoundedOverALongJob) {
    EXPECT_LE(RingProgress::cache_stats().max_bytes, std::size_t{32} << 20);
    // The cache is shared by the whole process, so the budget is put back at the end for the tests
    // that follow.
    const std::size_t budget = RingProgress::cache_stats().max_bytes;
    // At four bytes per pixel one image takes 140 * 140 * 4 = 78400 bytes, so about 26 fit into 2
    // MiB.
    RingProgress::set_cache_budget(2u << 20);  // small, so the test stays quick
    RingProgress::clear_cache();
    // 251 different keys, 0 to 10000 in steps of 40, far more than fit.
    for (int i = 0; i <= 10000; i += 40) RingProgress::_ring_photo(140, i / 10000.0);
    const CacheStats s = RingProgress::cache_stats();
    EXPECT_LE(s.bytes, std::size_t{2} << 20);
    EXPECT_LT(s.entries, 251u);
    EXPECT_GT(s.entries, 10u);
    // A slowly moving ring asks for the same key again: a hit.
    const std::size_t misses = s.misses;
    // Both fractions round to 9997, which the loop never asked for: the first call is the one
    // miss, the second a hit.
    RingProgress::_ring_photo(140, 0.99967);
    RingProgress::_ring_photo(140, 0.99971);
    EXPECT_EQ(RingProgress::cache_stats().misses, misses + 1);
    // An image dropped and rendered again looks exactly as before.
    const QImage first = test::image_of(RingProgress::_ring_photo(140, 0.00004));
    // 0.00004 and 0.0 share key 0, so after clearing, the second request renders the same ring
    // anew.
    RingProgress::clear_cache();
    EXPECT_EQ(test::image_of(RingProgress::_ring_photo(140, 0.0)), first);
    RingProgress::set_cache_budget(budget);
}

TEST(Ring, HighDpiRenderingKeepsTheLogicalSize) {
    const QPixmap pm = RingProgress::_ring_photo(140, 0.3, 2.0);
    EXPECT_EQ(pm.size(), QSize(280, 280));
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(140, 140));
    const QPixmap pm15 = RingProgress::_ring_photo(140, 0.3, 1.5);
    EXPECT_EQ(pm15.size(), QSize(210, 210));
    // At 2x the band is twice as wide in device pixels: 108 to 136 from the centre.
    const QImage img = test::image_of(pm);
    // The samples keep at least 4 device pixels away from the band's edges, so exact values can be
    // expected.
    EXPECT_EQ(img.pixelColor(140 + 112, 140).alpha(), 255);
    EXPECT_EQ(img.pixelColor(140 + 132, 140).alpha(), 255);
    EXPECT_EQ(img.pixelColor(140 + 100, 140).alpha(), 0);
}

}  // namespace
}  // namespace velmora
