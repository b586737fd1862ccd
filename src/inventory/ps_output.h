// Turns the raw bytes PowerShell printed into a JSON value: UTF-8 decoding,
// trimming and guarded parsing. Kept apart from run_ps so the rules can be
// tested without a child process.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Replies larger than this are refused; no query of ours comes near it.
inline constexpr std::size_t PS_MAX_OUTPUT = 64u << 20;  // 64 MiB
// Deeper nesting is refused; our scripts print at most a few levels.
inline constexpr int PS_MAX_DEPTH = 64;
// More values than this are refused: 64 MiB of "[{},{},…]" would otherwise
// become tens of millions of nodes. A machine's inventory has a few hundred.
inline constexpr std::size_t PS_MAX_VALUES = 1'000'000;

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Leading UTF-8 byte-order mark removed, white space at both ends removed;
// output that is not valid UTF-8 decoded from the OEM code page
// (oem_to_utf8_text); nothing for output larger than PS_MAX_OUTPUT.
std::optional<std::string> decode_ps_output(std::string_view raw);

// Parses decoded output; nothing for empty text, text that is not one JSON
// value, nesting deeper than PS_MAX_DEPTH or more than PS_MAX_VALUES values.
// Never throws.
std::optional<nlohmann::json> parse_ps_json(const std::string& text);

}  // namespace velmora
