// The return values of Win32_ShadowCopy.Create as German messages.
#pragma once

#include <string>

namespace velmora {

// "Zugriff verweigert" for 1, … "Unbekannter Fehler" for 13; for any other
// value "Rückgabewert {value}".
std::string vss_return_value_text(long long value);

// The err text of a create reply made readable: "ReturnValue 8" becomes the
// message of 8 with its number; any other text is returned unchanged.
std::string vss_error_text(const std::string& err);

}  // namespace velmora
