// Lenient readers for single JSON values of PowerShell replies.
#include "inventory/json_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "inventory/blanks.h"

namespace velmora {
namespace {

// Parses the whole of `s` as a decimal integer of type T with an optional sign.
template <typename T>
std::optional<T> parse_whole(std::string_view s) {
    s = trim_view(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;  // "+-5"
    }
    if (s.empty()) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// A float counts only when it is finite, whole and inside [lo, hi).
template <typename T>
std::optional<T> whole_float(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // Both bounds are powers of two (or zero), so they are exact doubles.
    const double lo = static_cast<double>(std::numeric_limits<T>::min());
    const double hi = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (d < lo || d >= hi) return std::nullopt;
    return static_cast<T>(d);
}

}  // namespace

std::optional<std::int64_t> json_to_int(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return whole_float<std::int64_t>(v.get<double>());
    if (v.is_string()) return parse_whole<std::int64_t>(v.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::uint64_t> json_to_size(const nlohmann::json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < 0) return std::nullopt;
        return static_cast<std::uint64_t>(i);
    }
    if (v.is_number_float()) return whole_float<std::uint64_t>(v.get<double>());
    if (v.is_string()) {
        const std::string_view s = trim_view(v.get_ref<const std::string&>());
        if (!s.empty() && s.front() == '-') return std::nullopt;
        return parse_whole<std::uint64_t>(s);
    }
    return std::nullopt;
}

std::optional<std::string> json_to_text(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

const nlohmann::json* json_member(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace velmora
