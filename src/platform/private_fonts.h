// Font files known to this process only, for the system's own text drawing.
#pragma once

#include <string>

namespace velmora {

// Windows: AddFontResourceExW(path, FR_PRIVATE); returns whether it added at
// least one font. Elsewhere there is no such registry: false, nothing done.
// `path` is UTF-8.
bool add_private_font_file(const std::string& path);

}  // namespace velmora
