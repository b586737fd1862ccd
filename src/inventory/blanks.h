// White space at the ends of texts that come from PowerShell or from the
// user: blank, tab, line feed, carriage return, form feed, vertical tab.
#pragma once

#include <string_view>

namespace velmora {

// `text` without that white space at both ends (a view into `text`).
std::string_view trim_view(std::string_view text);

}  // namespace velmora
