// Text in the OEM code page, as console programs print it when they were not
// switched to UTF-8, turned into UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Win32: the OEM code page of this system (GetOEMCP), CP850 when Windows
// cannot convert it. Elsewhere CP850, the OEM code page of German Windows.
// Every byte maps to a character, so this never fails.
std::string oem_to_utf8_text(std::string_view oem);

// CP850 alone; a table of its upper half.
std::string cp850_to_utf8(std::string_view bytes);

}  // namespace velmora
