// German texts of the documented Win32_ShadowCopy.Create return values.
#include "platform/vss_errors.h"

#include <cstdlib>

namespace velmora {
namespace {

// Turns the number that a shadow-copy creation returns into a German message. vss_error_text takes
// the number out of an error text such as "ReturnValue 8", and vss_return_value_text looks it up
// here. The table is indexed by the value itself, so slot 0 is only a filler and the order of the
// rows must not change.
constexpr const char* kTexts[] = {
    nullptr,
    "Zugriff verweigert",                                    // 1
    "Ungültiges Argument",                                   // 2
    "Volume nicht gefunden",                                 // 3
    "Volume wird nicht unterstützt",                         // 4
    "Schattenkopie-Kontext wird nicht unterstützt",          // 5
    "Zu wenig Speicherplatz für die Schattenkopie",          // 6
    "Volume wird gerade verwendet",                          // 7
    "Maximale Anzahl von Schattenkopien erreicht",           // 8
    "Ein anderer Schattenkopie-Vorgang läuft bereits",       // 9
    "Der Schattenkopie-Anbieter hat den Vorgang abgelehnt",  // 10
    "Kein Schattenkopie-Anbieter registriert",               // 11
    "Fehler im Schattenkopie-Anbieter",                      // 12
    "Unbekannter Fehler",                                    // 13
};

}  // namespace

std::string vss_return_value_text(long long value) {
    // Keeps out 0, whose null entry must not reach the std::string constructor, and values past
    // the last row.
    if (value >= 1 && value <= 13) return kTexts[value];
    return "Rückgabewert " + std::to_string(value);
}

std::string vss_error_text(const std::string& err) {
    const std::string prefix = "ReturnValue ";
    if (err.rfind(prefix, 0) != 0) return err;
    const std::string digits = err.substr(prefix.size());
    // Nine digits at most keep atoll within range; a sign, a space or trailing text returns the
    // input unchanged.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return err;
    const long long v = std::atoll(digits.c_str());
    // "ReturnValue 8" ends as "Maximale Anzahl von Schattenkopien erreicht (Code 8)".
    return vss_return_value_text(v) + " (Code " + digits + ")";
}

}  // namespace velmora
