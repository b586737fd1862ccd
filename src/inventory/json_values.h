// Lenient readers for single JSON values as PowerShell's ConvertTo-Json
// writes them: integers that may come as floats or strings, and enum members
// that may come as text or as their numeric value. None of them throws.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace velmora {

// A whole number: a JSON integer, a float that holds a whole number, or a
// string holding an optionally signed decimal integer (blanks around it are
// allowed). Anything else, or a value outside int64, is absent.
std::optional<std::int64_t> json_to_int(const nlohmann::json& v);

// A byte count: as json_to_int but never negative; also takes integers up to
// UINT64_MAX.
std::optional<std::uint64_t> json_to_size(const nlohmann::json& v);

// A text member: only JSON strings count.
std::optional<std::string> json_to_text(const nlohmann::json& v);

// Looks up `key` in an object; absent for a non-object, a missing member or null.
const nlohmann::json* json_member(const nlohmann::json& obj, const char* key);

}  // namespace velmora
