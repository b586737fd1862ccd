// Colour resolution for the current appearance mode.
#include "ui/kit/palette.h"

#include "ui/kit/appearance.h"

namespace velmora {

std::string _c(const ColorPair& value) {
    return std::string(Appearance::is_dark() ? value.dark : value.light);
}

std::string _c(std::string_view value) {
    return std::string(value);
}

QColor qcolor(std::string_view rgb) {
    return QColor(qstr(rgb));
}

}  // namespace velmora
