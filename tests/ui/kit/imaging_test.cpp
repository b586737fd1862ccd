// Hard-edged shapes, the box blur and Lanczos filtering on coverage planes.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "ui/kit/box_blur.h"
#include "ui/kit/coverage.h"
#include "ui/kit/lanczos.h"
#include "ui/kit/shapes.h"

namespace velmora::kit {
namespace {

SpanMask one(const Shape& s, int w = 100, int h = 100) {
    return rasterize({s}, w, h);
}

TEST(Shapes, OutlineLiesInsideItsBox) {
    // A 3-pixel outline of the box from pixel 10 to pixel 29.
    for (const Shape& s : {Shape::rounded_rect_outline({10, 10, 29, 29}, 0, 3),
                           Shape::ellipse_outline({10, 10, 29, 29}, 3)}) {
        // The pixels at both ends belong to the box, so the left side covers 10 to 12 and the
        // right side 27 to 29. Row 20 is next to the middle, where the ellipse's sides are almost
        // upright, so both shapes pass the same checks.
        const SpanMask m = one(s);
        EXPECT_FALSE(m.covered(9, 20));
        EXPECT_TRUE(m.covered(10, 20));
        EXPECT_TRUE(m.covered(12, 20));
        EXPECT_FALSE(m.covered(13, 20));
        EXPECT_FALSE(m.covered(26, 20));
        EXPECT_TRUE(m.covered(27, 20));
        EXPECT_TRUE(m.covered(29, 20));
        EXPECT_FALSE(m.covered(30, 20));
        EXPECT_FALSE(m.covered(20, 20));  // hollow
    }
}

TEST(Shapes, RoundedCornersCutTheBoxCorner) {
    const SpanMask square = one(Shape::filled_rounded_rect({10, 10, 49, 49}, 0));
    const SpanMask round = one(Shape::filled_rounded_rect({10, 10, 49, 49}, 10));
    EXPECT_TRUE(square.covered(10, 10));
    EXPECT_FALSE(round.covered(10, 10));
    EXPECT_FALSE(round.covered(49, 49));
    EXPECT_TRUE(round.covered(30, 10));  // the straight edge stays
    EXPECT_TRUE(round.covered(10, 30));
}

TEST(Shapes, LineIsCentredAndCutSquare) {
    const SpanMask m = one(Shape::line({10, 20}, {30, 20}, 4));
    int rows = 0;
    // An even width cannot be centred on a pixel row, so the test counts the covered rows and
    // leaves open which side gets the extra one.
    for (int y = 10; y < 30; ++y) rows += m.covered(20, y) ? 1 : 0;
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(m.covered(18, 20) || m.covered(18, 19));
    EXPECT_TRUE(m.covered(10, 20));
    EXPECT_TRUE(m.covered(30, 20));
    EXPECT_FALSE(m.covered(9, 20));  // no cap beyond the end points
    EXPECT_FALSE(m.covered(31, 20));
    // Odd width: symmetric about the path.
    const SpanMask odd = one(Shape::line({20, 10}, {20, 40}, 5));
    for (int x = 18; x <= 22; ++x) EXPECT_TRUE(odd.covered(x, 25)) << x;
    EXPECT_FALSE(odd.covered(17, 25));
    EXPECT_FALSE(odd.covered(23, 25));
}

TEST(Shapes, ArcAnglesStartAtThreeOclockAndGrowClockwise) {
    const Box box{0, 0, 99, 99};
    const SpanMask q = one(Shape::arc(box, 0, 90, 6));       // 3 o'clock to 6 o'clock
    EXPECT_TRUE(q.covered(97, 52));                          // just below 3 o'clock
    EXPECT_TRUE(q.covered(52, 97));                          // just right of 6 o'clock
    // (84, 84) is 34.5 × √2 ≈ 48.8 from the centre at 49.5, inside the 6-pixel band along the rim.
    EXPECT_TRUE(q.covered(84, 84));                          // 45 degrees, lower right
    EXPECT_FALSE(q.covered(2, 50));                          // 9 o'clock
    EXPECT_FALSE(q.covered(50, 2));                          // 12 o'clock
    EXPECT_FALSE(q.covered(84, 15));                         // upper right
    const SpanMask top = one(Shape::arc(box, 180, 360, 6));  // the upper half
    EXPECT_TRUE(top.covered(50, 2));
    EXPECT_TRUE(top.covered(15, 15));
    EXPECT_FALSE(top.covered(50, 97));
    const SpanMask wrap = one(Shape::arc(box, -90, 0, 6));  // 12 o'clock to 3 o'clock
    EXPECT_TRUE(wrap.covered(84, 15));
    EXPECT_FALSE(wrap.covered(15, 15));
    // A sweep of 360 degrees has to give the whole ring; if the angles were reduced modulo 360,
    // start and end would meet and leave nothing.
    const SpanMask full = one(Shape::arc(box, -90, 270, 6));
    EXPECT_TRUE(full.covered(2, 50) && full.covered(97, 50) && full.covered(50, 2));
}

TEST(Shapes, DiscIsTheEllipseInItsBox) {
    const SpanMask m = one(Shape::disc({50, 50}, 10));
    EXPECT_TRUE(m.covered(50, 50));
    EXPECT_TRUE(m.covered(40, 50));
    EXPECT_TRUE(m.covered(60, 50));
    EXPECT_FALSE(m.covered(39, 50));
    EXPECT_FALSE(m.covered(61, 50));
    // 7 × √2 ≈ 9.9 is within the radius of 10, while 8 × √2 ≈ 11.3 in the next check is not.
    EXPECT_TRUE(m.covered(43, 43));
    EXPECT_FALSE(m.covered(42, 42));  // outside the circle, inside the box
}

TEST(Shapes, UnionOfOverlappingShapesIsMerged) {
    const SpanMask m =
        rasterize({Shape::line({0, 5}, {20, 5}, 3), Shape::line({10, 5}, {40, 5}, 3)}, 50, 10);
    // The lines share columns 10 to 20, yet the row must hold one span. Its x1 is the column after
    // the last covered one, so a line ending at pixel 40 gives 41.
    ASSERT_EQ(m.row_end(5) - m.row_begin(5), 1);
    EXPECT_EQ(m.row_begin(5)->x0, 0);
    EXPECT_EQ(m.row_begin(5)->x1, 41);
}

TEST(Lanczos, WeightsAreNormalisedAndCoverageKeepsFlatAreas) {
    const auto table = lanczos_table(400, 100);
    const LanczosTable& t = *table;
    ASSERT_EQ(t.count.size(), static_cast<std::size_t>(t.out_size));
    for (std::size_t o = 0; o < t.count.size(); ++o) {
        // The weights lie in one flat array with room for taps values per output pixel, of which
        // the first count[o] are in use. Their sum must be 1, or a flat area would come out
        // lighter or darker.
        const float* w = &t.weights[o * static_cast<std::size_t>(t.taps)];
        EXPECT_NEAR(std::accumulate(w, w + t.count[o], 0.0), 1.0, 1e-5);
    }
    // A fully covered mask stays fully covered, an empty one empty.
    SpanMask full(400, 400), empty(400, 400);
    std::vector<Span> row;
    for (int y = 0; y < 400; ++y) {
        row = {{0, 400}};
        full.append_row(row);
        row.clear();
        empty.append_row(row);
    }
    for (float v : downscale_mask(full, 100, 100)) ASSERT_NEAR(v, 1.0f, 1e-4f);
    for (float v : downscale_mask(empty, 100, 100)) ASSERT_EQ(v, 0.0f);
}

TEST(Lanczos, HalfCoveredEdgeGivesHalfCoverageAndRunsMatchDenseFiltering) {
    // Left half covered: the output column straddling the edge at 4x pixel 200 = output 50.
    SpanMask m(400, 4);
    std::vector<Span> row;
    for (int y = 0; y < 4; ++y) {
        row = {{0, 200}};
        m.append_row(row);
    }
    const std::vector<float> out = downscale_mask(m, 100, 1);
    EXPECT_NEAR(out[10], 1.0f, 1e-4f);
    EXPECT_NEAR(out[90], 0.0f, 1e-4f);
    // A Lanczos kernel has negative lobes, so values near an edge can overshoot. The edge lies
    // exactly between columns 49 and 50, which therefore deviate in opposite directions and add up
    // to 1.
    EXPECT_NEAR(out[49] + out[50], 1.0f, 0.02f);  // symmetric ringing around the edge
    // Filtering from runs equals filtering the dense row.
    std::vector<float> dense(400, 0.0f);
    std::fill(dense.begin(), dense.begin() + 200, 1.0f);
    std::vector<float> ref(100);
    lanczos_row(dense.data(), *lanczos_table(400, 100), ref.data());
    std::vector<float> from_runs(4 * 100);
    // The result holds four rows of 100 values; the input rows are equal, so the loop below
    // compares the first one with the dense row.
    lanczos_rows_from_mask(m, *lanczos_table(400, 100), from_runs.data());
    for (std::size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(from_runs[i], ref[i], 1e-5f) << i;
}

TEST(BoxBlur, ThreePassesHaveTheRequestedStandardDeviation) {
    for (double sigma : {2.5, 20.0, 32.0}) {
        // An odd length gives the single bright pixel an exact centre. Three boxes of width w have
        // a variance of 3 × (w² - 1) / 12, so a sigma of 32 needs a w of about 64 and reaches
        // about 96 pixels to each side, well short of the ends 400 pixels away.
        const std::size_t n = 801, mid = n / 2;
        std::vector<float> line(n, 0.0f), scratch;
        line[mid] = 1.0f;
        box_blur_line(line.data(), static_cast<int>(n), box_kernel_for_sigma(sigma), 3, scratch);
        double sum = 0, var = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(i) - static_cast<double>(mid);
            sum += line[i];
            var += line[i] * d * d;
        }
        EXPECT_NEAR(sum, 1.0, 1e-4) << sigma;
        EXPECT_NEAR(std::sqrt(var / sum), sigma, sigma * 0.02) << sigma;
    }
}

TEST(BoxBlur, ColumnsMatchLines) {
    const std::size_t w = 3, h = 300;
    std::vector<float> plane(w * h, 0.0f), scratch;
    std::vector<float> col(h, 0.0f);
    for (std::size_t y = 100; y < 180; ++y) {
        for (std::size_t x = 0; x < w; ++x) plane[y * w + x] = 1.0f;
        col[y] = 1.0f;
    }
    const BoxKernel k = box_kernel_for_sigma(12);
    // The same kernel and number of passes run over a block and over a copy of one column. The
    // plane is stored row by row, so y * w + 1 below is its middle column.
    box_blur_columns(plane.data(), static_cast<int>(w), static_cast<int>(h), k, 3, scratch);
    box_blur_line(col.data(), static_cast<int>(h), k, 3, scratch);
    for (std::size_t y = 0; y < h; ++y) ASSERT_NEAR(plane[y * w + 1], col[y], 1e-5f);
}

TEST(Coverage, TwoTonesMixPremultiplied) {
    // Half covered by the top colour, half by the under colour: the straight colour is the mean,
    // not darkened by the transparent surroundings.
    const std::vector<float> all{1.0f, 0.5f, 0.0f}, top{0.5f, 0.5f, 0.0f};
    // The first plane is the total coverage and the second the top colour's part of it; the rest
    // belongs to the under colour, which is passed first. Pixel 0 mixes 0.5 × 200 red with 0.5 ×
    // 200 blue, giving 100 each.
    const QImage img = two_tone_to_image(all, top, 3, 1, Rgb{0, 0, 200}, Rgb{200, 0, 0});
    const uchar* p = img.constScanLine(0);
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[2], 100);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4], 200);  // only the top colour, at half opacity
    EXPECT_EQ(p[6], 0);
    EXPECT_EQ(p[7], 128);
    EXPECT_EQ(p[11], 0);
}

TEST(Coverage, RoundHalfEvenAndColourTexts) {
    // Halves go to the even neighbour, so 14.5 gives 14 where std::round would give 15.
    EXPECT_EQ(round_half_even(14.5), 14);
    EXPECT_EQ(round_half_even(15.5), 16);
    EXPECT_EQ(round_half_even(15.3), 15);
    EXPECT_EQ(parse_rgb("#5b6bf5"), (Rgb{0x5b, 0x6b, 0xf5}));
    // Text without the # or with a character that is no hex digit gives black rather than an
    // error, so the result cannot be told from that of #000000.
    EXPECT_EQ(parse_rgb("5b6bf5"), (Rgb{0, 0, 0}));
    EXPECT_EQ(parse_rgb("#5b6bfz"), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace velmora::kit
