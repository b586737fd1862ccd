// Icon stroke widths, rendering, the icon cache and placing icons on a canvas.
#include "ui/kit/icons.h"

#include <gtest/gtest.h>

#include "kit_test_util.h"
#include "ui/kit/canvas.h"

namespace velmora {
namespace {

// The width grows with the size in whole steps, so neighbouring sizes can share one: disk gives 6
// at both 22 and 23, and 7 at 26. check_bold is thicker than check at the same size, 18 against 15
// at 44.
TEST(Icons, StrokeWidthsForTheListedSizes) {
    struct Case {
        IconKind kind;
        int px;
        int width;
    };
    using enum IconKind;
    const Case cases[] = {{lock, 14, 5},       {check_bold, 14, 6},  {arrow, 18, 6},
                          {check_bold, 18, 7}, {info, 28, 9},        {check_bold, 28, 11},
                          {check, 44, 15},     {check_bold, 44, 18}, {disk, 22, 6},
                          {disk, 23, 6},       {disk, 26, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(icon_stroke_width(c.kind, c.px), c.width) << icon_info(c.kind)->name << c.px;
}

TEST(Icons, TinyIconsStillDrawVisibleStrokes) {
    // At size 44 check has a width of 15, about a third of the size. Scaled down to size 1 that is
    // 0.34, which would round to 0 and draw nothing, so the width has a lower limit of 1.
    EXPECT_EQ(icon_stroke_width(IconKind::check, 1), 1);
    EXPECT_EQ(icon_stroke_width(IconKind::disk, 2), 1);
    for (const IconKindInfo& icon : ICON_KINDS) {
        const QImage img = render_icon_image(icon.kind, "#000000", 3);
        int max_alpha = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) max_alpha = std::max(max_alpha, test::alpha_at(img, x, y));
        EXPECT_GT(max_alpha, 0) << icon.name;
    }
}

// A value outside the enum (the table is what it is checked against).
constexpr auto NO_KIND = static_cast<IconKind>(99);

TEST(Icons, TheTableHoldsEveryKindOnceAndNothingElse) {
    for (std::size_t i = 0; i < ICON_KINDS.size(); ++i) {
        // The loop casts row numbers to kinds, so the enum has to run from 0 without gaps. There
        // are as many numbers as rows, so finding each number's own kind leaves no room for a
        // duplicate row.
        const auto kind = static_cast<IconKind>(i);
        ASSERT_NE(icon_info(kind), nullptr) << i;
        EXPECT_EQ(icon_info(kind)->kind, kind);
    }
    EXPECT_EQ(icon_info(NO_KIND), nullptr);
    EXPECT_EQ(find_icon_kind("warn_info"), IconKind::warn_info);
    EXPECT_EQ(find_icon_kind("star"), std::nullopt);
}

TEST(Icons, AKindOutsideTheTableIsATransparentSquare) {
    const QImage img = render_icon_image(NO_KIND, "#e0553f", 20);
    // An unknown kind still gives an image of the requested size, not a null one, and this must
    // hold before the pixels are read.
    ASSERT_EQ(img.size(), QSize(20, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(test::alpha_at(img, x, y), 0);
    EXPECT_EQ(icon_stroke_width(NO_KIND, 20), 0);
}

TEST(Icons, DrawnInTheirColourOnTransparency) {
    const QImage img = render_icon_image(IconKind::disk, "#5b6bf5", 44);
    ASSERT_EQ(img.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(test::alpha_at(img, 0, 0), 0);
    // The bottom line of the outline at design y 20 - half a stroke: fully covered, exact colour.
    const QRgb p = img.convertToFormat(QImage::Format_ARGB32).pixel(22, 35);
    EXPECT_EQ(qAlpha(p), 255);
    EXPECT_EQ(qRed(p), 0x5b);
    EXPECT_EQ(qGreen(p), 0x6b);
    EXPECT_EQ(qBlue(p), 0xf5);
    // The centre of the body is empty; the dot at design (7, 17) is there.
    EXPECT_EQ(test::alpha_at(img, 22, 17), 0);
    // The sample fits a design grid of 24 units: 7 × 44 / 24 = 12.8 and 17 × 44 / 24 = 31.2, hence
    // pixel (12, 31).
    EXPECT_GT(test::alpha_at(img, 12, 31), 200);
    // info and warn_info differ only in the bar's length.
    const QImage info = render_icon_image(IconKind::info, "#000000", 48);
    const QImage warn = render_icon_image(IconKind::warn_info, "#000000", 48);
    EXPECT_LT(test::alpha_at(info, 24, 25), 100);
    EXPECT_GT(test::alpha_at(warn, 24, 25), 200);
}

TEST(Icons, CacheKeysOnKindColourAndSize) {
    // The cache outlives a single test, so the counts are compared with their values at the start.
    // The colours and sizes used below must not be drawn by an earlier test, or a render expected
    // here would be a cache hit.
    const std::size_t renders = icon_render_count();
    const std::size_t size = icon_cache_size();
    const QPixmap a = icon_photo(IconKind::lock, "#123456", 17);
    const QPixmap b = icon_photo(IconKind::lock, "#123456", 17);
    EXPECT_EQ(icon_render_count(), renders + 1);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    icon_photo(IconKind::lock, "#654321", 17);  // another colour
    icon_photo(IconKind::lock, "#123456", 18);  // another size
    EXPECT_EQ(icon_render_count(), renders + 3);
    EXPECT_EQ(icon_cache_size(), size + 3);
    icon_photo(NO_KIND, "#123456", 17);  // cached like any other
    icon_photo(NO_KIND, "#123456", 17);
    EXPECT_EQ(icon_render_count(), renders + 4);
}

TEST(Icons, HighDpiIconsKeepTheirLogicalSize) {
    const QPixmap pm = icon_photo(IconKind::check, "#3fa563", 18, 2.0);
    EXPECT_EQ(pm.size(), QSize(36, 36));
    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(18, 18));
    // The pixmap holds size times ratio pixels, here 14 × 1.5 = 21, and carries the ratio, so a
    // layout still sees 14.
    const QPixmap odd = icon_photo(IconKind::check, "#3fa563", 14, 1.5);
    EXPECT_EQ(odd.size(), QSize(21, 21));
    EXPECT_EQ(odd.deviceIndependentSize(), QSizeF(14, 14));
}

TEST(Icons, DrawIconCentresAndKeepsReferences) {
    Canvas canvas(nullptr, "#ffffff", 60, 60);
    draw_icon(&canvas, 30, 20, 16, IconKind::info, "#c3c8dc");
    ASSERT_EQ(canvas.items().size(), 1u);
    EXPECT_EQ(canvas.items()[0].kind, CanvasItem::Kind::Image);
    // The point passed in is the icon's centre: 30 - 16 / 2 = 22 and 20 - 16 / 2 = 12 give the top
    // left corner.
    EXPECT_EQ(canvas.items()[0].box, QRectF(22, 12, 16, 16));
    EXPECT_EQ(canvas._icon_refs.size(), 1u);
    canvas.clear();
    draw_icon(&canvas, 30, 20, 16, IconKind::info, "#c3c8dc");
    EXPECT_EQ(canvas.items().size(), 1u);
    EXPECT_EQ(canvas._icon_refs.size(), 2u);  // clearing does not empty the list
    EXPECT_EQ(canvas._icon_refs[0].cacheKey(), canvas._icon_refs[1].cacheKey());
}

TEST(Icons, DiskGlyphSizes) {
    struct Case {
        double r;
        int px;
    };
    // The results agree with 1.25 × r cut to a whole number, 19 giving 23.75 and so 23, with a
    // lower limit of 12: r = 5 would otherwise give 6.
    for (const Case& c : {Case{21, 26}, Case{19, 23}, Case{18, 22}, Case{5, 12}, Case{21.9, 27}}) {
        EXPECT_EQ(disk_glyph_px(c.r), c.px) << c.r;
    }
    // The mode must be dark before the glyph is drawn, because the colour pair is turned into
    // pixels at that moment.
    test::ScopedMode dark(Appearance::Mode::Dark);
    Canvas canvas(nullptr, "#000000", 60, 60);
    draw_disk_glyph(&canvas, 26, 26, 21, EMPTY_ICON_FG);
    ASSERT_EQ(canvas.items().size(), 1u);
    EXPECT_EQ(canvas.items()[0].box, QRectF(13, 13, 26, 26));
    // Resolved for the current mode: the dark member's colour is in the image.
    const QImage img = test::image_of(canvas.items()[0].image);
    bool found = false;
    for (int y = 0; y < img.height() && !found; ++y)
        for (int x = 0; x < img.width() && !found; ++x)
            found = img.pixelColor(x, y).alpha() == 255 && img.pixelColor(x, y).name() == "#565b74";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace velmora
