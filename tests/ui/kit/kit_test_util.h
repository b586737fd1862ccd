// Helpers shared by the kit tests: forcing the appearance mode for one test, pixel access.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "ui/kit/appearance.h"

namespace velmora::test {

// Forces a mode for the life of the object and goes back to light afterwards.
class ScopedMode {
  public:
    explicit ScopedMode(Appearance::Mode m) { Appearance::set_mode(m); }
    ~ScopedMode() { Appearance::set_mode(Appearance::Mode::Light); }
};

inline int alpha_at(const QImage& img, int x, int y) {
    return qAlpha(img.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

inline QImage image_of(const QPixmap& pm) {
    return pm.toImage().convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace velmora::test
