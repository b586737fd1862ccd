// Our icons, shadows and rings against Pillow's rendering of the same steps (draw at 4x,
// GaussianBlur, resize with LANCZOS). The references in reference/ were made with
// bench/kit/pillow_reference.py (Debian's python3-pil); the file names hold the arguments.
// Shadows must agree to a level or two; icons and rings differ only where the two rasterisers
// round a shape's edge to a different working pixel, which moves a final edge pixel's opacity.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <vector>

#include "common/test_paths.h"
#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow.h"

namespace velmora {
namespace {

struct Diff {
    int max = 0;
    int p99 = 0;
    double mean = 0;
};

// Differences of the alpha channel.
Diff alpha_diff(const QImage& ours, const QImage& ref) {
    const QImage a = ours.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = ref.convertToFormat(QImage::Format_RGBA8888);
    std::vector<int> d;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) d.push_back(std::abs(pa[4 * x + 3] - pb[4 * x + 3]));
    }
    std::sort(d.begin(), d.end());
    Diff r;
    r.max = d.back();
    r.p99 = d[d.size() * 99 / 100];
    double sum = 0;
    for (int v : d) sum += v;
    r.mean = sum / static_cast<double>(d.size());
    return r;
}

QImage reference(const char* name) {
    QImage img(QString::fromUtf8(test::paths::kit_reference_dir) + "/" + name);
    EXPECT_FALSE(img.isNull()) << name;
    return img;
}

TEST(PillowReference, ShadowsAgreeToALevel) {
    struct Case {
        const char* file;
        int r;
        ShadowSpec spec;
    };
    for (const Case& c : {Case{"shadow_340x210_r26_lg.png", 26, SHADOW_LG},
                          Case{"shadow_340x210_r0_sm.png", 0, SHADOW_SM}}) {
        const ShadowSpec& s = c.spec;
        const QImage ours = render_card_shadow_image(340, 210, c.r, s.dy, s.blur, s.alpha, s.pad);
        const QImage ref = reference(c.file);
        ASSERT_EQ(ours.size(), ref.size()) << c.file;
        const Diff d = alpha_diff(ours, ref);
        EXPECT_LE(d.max, 2) << c.file;
        EXPECT_LE(d.mean, 0.2) << c.file;
    }
}

TEST(PillowReference, RingsDifferOnlyAtFewEdgePixels) {
    const QImage light = render_ring_image(140, 0.25, TRACK.light, INDIGO.light);
    const QImage dark = render_ring_image(140, 0.6, TRACK.dark, INDIGO.dark);
    for (const auto& [ours, file] :
         {std::pair{light, "ring_140_0.25_light.png"}, std::pair{dark, "ring_140_0.6_dark.png"}}) {
        const QImage ref = reference(file);
        ASSERT_EQ(ours.size(), ref.size());
        const Diff d = alpha_diff(ours, ref);
        EXPECT_LE(d.p99, 8) << file;
        EXPECT_LE(d.mean, 0.5) << file;
        EXPECT_LE(d.max, 80) << file;
    }
}

TEST(PillowReference, IconsDifferOnlyAtFewEdgePixels) {
    struct Case {
        IconKind kind;
        int px;
        const char* color;
        double max_mean;
    };
    std::vector<Case> cases;
    for (const IconKindInfo& icon : ICON_KINDS) cases.push_back({icon.kind, 22, "#5b6bf5", 1.5});
    cases.push_back(
        {IconKind::check, 14, "#3fa563", 6.0});  // 14 px: each working pixel weighs more
    cases.push_back({IconKind::lock, 44, "#e0553f", 1.0});
    for (const Case& c : cases) {
        const std::string file =
            "icon_" + std::string(icon_info(c.kind)->name) + "_" + std::to_string(c.px) + ".png";
        const QImage ours = render_icon_image(c.kind, c.color, c.px);
        const QImage ref = reference(file.c_str());
        ASSERT_EQ(ours.size(), ref.size()) << file;
        const Diff d = alpha_diff(ours, ref);
        EXPECT_LE(d.mean, c.max_mean) << file;
        EXPECT_LE(d.max, 110) << file;
    }
}

}  // namespace
}  // namespace velmora
