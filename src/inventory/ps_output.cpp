// Decoding and guarded parsing of PowerShell's standard output.
#include "inventory/ps_output.h"

#include "inventory/blanks.h"
#include "inventory/json_shape.h"
#include "os/oem_text.h"

namespace velmora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80;  // allowed range of the second byte
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;  // overlong
            if (b0 == 0xED) hi = 0x9F;  // surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;  // overlong
            if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len) return false;
        const auto b1 = static_cast<unsigned char>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < 0x80 || b > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

std::optional<std::string> decode_ps_output(std::string_view raw) {
    if (raw.size() > PS_MAX_OUTPUT) return std::nullopt;
    std::string_view s = trim_view(raw);
    if (s.substr(0, kBom.size()) == kBom) s = trim_view(s.substr(kBom.size()));
    // The scripts switch PowerShell to UTF-8, but where that does not take
    // (no console, an old host) the reply is in the OEM code page. Dropping
    // it would empty a whole list for one "Ü" in a label.
    if (!is_valid_utf8(s)) return oem_to_utf8_text(s);
    return std::string(s);
}

std::optional<nlohmann::json> parse_ps_json(const std::string& text) {
    try {
        if (text.empty() || text.size() > PS_MAX_OUTPUT) return std::nullopt;
        if (!json_shape_within(text, PS_MAX_DEPTH, PS_MAX_VALUES)) return std::nullopt;
        nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmora
