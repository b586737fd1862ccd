// Trimming of the white space that PowerShell replies and typed names carry at their ends.
#include "inventory/blanks.h"

namespace velmora {

std::string_view trim_view(std::string_view text) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(ws);
    return text.substr(b, e - b + 1);
}

}  // namespace velmora
