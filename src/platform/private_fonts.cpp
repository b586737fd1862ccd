// Private font registration through GDI.
#include "platform/private_fonts.h"

#ifdef _WIN32
#include <windows.h>
#include <wingdi.h>

#include "os/win_text.h"
#endif

namespace velmora {

#ifdef _WIN32

// The UTF-8 path becomes UTF-16 for the wide GDI call, whose count of fonts added is reduced to a
// yes or no.
bool add_private_font_file(const std::string& path) {
    const std::wstring wide = to_wide(path);
    return AddFontResourceExW(wide.c_str(), FR_PRIVATE, nullptr) > 0;
}

#else

bool add_private_font_file(const std::string&) {
    return false;
}

#endif

}  // namespace velmora
