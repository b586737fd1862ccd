// Writes every icon, both shadows and several ring fractions in both modes to PNG files, plus a
// grab of a composed card, for a person to look at. The folder is $VELMORA_SCREENSHOTS or a
// temporary one; the test checks that each picture was written and is not blank.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include "kit_test_util.h"
#include "ui/kit/icons.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow_container.h"

namespace velmora {
namespace {

QString out_dir(QTemporaryDir& tmp) {
    const QString env = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (!env.isEmpty()) {
        QDir().mkpath(env);
        return env;
    }
    return tmp.path();
}

bool not_blank(const QImage& img) {
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != first) return true;
    return false;
}

// The image over a surface colour, as a canvas would show it.
QImage over(const QImage& img, const QColor& bg) {
    QImage out(img.size(), QImage::Format_ARGB32);
    out.fill(bg);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

TEST(Screenshots, KitPicturesInBothModes) {
    QTemporaryDir tmp;
    const QDir dir(out_dir(tmp));
    for (const bool dark : {false, true}) {
        test::ScopedMode mode(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        const QString m = dark ? "dark" : "light";
        const QColor card(qstr(_c(CARD)));
        // Every icon at 44 px, one sheet per mode.
        QImage sheet(8 * 52, 52, QImage::Format_ARGB32);
        sheet.fill(card);
        QPainter p(&sheet);
        int x = 4;
        for (const IconKindInfo& icon : ICON_KINDS) {
            const ColorPair color = icon.kind == IconKind::check_bold ? GREEN_DONE : INDIGO;
            p.drawImage(x, 4, render_icon_image(icon.kind, _c(color), 44));
            x += 52;
        }
        p.end();
        ASSERT_TRUE(sheet.save(dir.filePath("icons_" + m + ".png")));
        EXPECT_TRUE(not_blank(sheet));
        const QColor page(qstr(_c(BG)));
        for (const auto& [name, spec] : {std::pair{"lg", SHADOW_LG}, std::pair{"sm", SHADOW_SM}}) {
            const QImage img = over(
                render_card_shadow_image(340, 210, 26, spec.dy, spec.blur, spec.alpha, spec.pad),
                page);
            ASSERT_TRUE(img.save(dir.filePath(QString("shadow_%1_%2.png").arg(name, m))));
            EXPECT_TRUE(not_blank(img));
        }
        for (double f : {0.0, 0.25, 0.5, 0.875, 1.0}) {
            RingProgress ring(nullptr, 140, BG);
            ring.set(f, {QString("%1 %").arg(static_cast<int>(f * 100)), "12.0 GB"});
            const QImage img = ring.grab().toImage();
            ASSERT_TRUE(img.save(
                dir.filePath(QString("ring_%1_%2.png").arg(f * 1000, 4, 'f', 0, '0').arg(m))));
            EXPECT_TRUE(not_blank(img));
        }
        // A drive tile as the screens build it, in its two looks side by side.
        QWidget stage;
        stage.setStyleSheet(QString("background: %1;").arg(css(BG)));
        ShadowContainer* a = _elevated(&stage, 300, 120);
        ShadowContainer* b = _elevated(&stage, 300, 120);
        b->move(340, 0);
        _set_elevated(b, "dashed");
        auto* icons = new Canvas(a->card, _c(CARD), 52, 52);
        icons->move(20, 34);
        draw_rounded_rect(icons, 0, 0, 52, 52, 16, _c(INDIGO_TINT));
        draw_disk_glyph(icons, 26, 26, 21, INDIGO);
        stage.resize(680, 160);
        const QImage tile = stage.grab().toImage();
        ASSERT_TRUE(tile.save(dir.filePath("tiles_" + m + ".png")));
        EXPECT_TRUE(not_blank(tile));
    }
}

}  // namespace
}  // namespace velmora
