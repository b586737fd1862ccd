// The wipe methods the user can choose, and the pass kinds they are made of.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What one pass writes: every byte 0x00, every byte 0xFF, or fresh random bytes.
enum class PassKind { zero, one, random };

// A pass kind, the word reports and JSON lines use for it, the label of its
// pass line, the report's name of its pattern and the byte a fill pass writes.
struct PassKindInfo {
    PassKind kind;
    std::string_view name;
    std::string_view label;
    std::string_view pattern;
    std::optional<std::uint8_t> fill;  // none for random data
};

// Every pass kind the wipe engine knows (also reachable as WipeEngine::PASS_LABELS).
inline constexpr std::array<PassKindInfo, 3> PASS_LABELS{{
    {PassKind::zero, "zero", "0x00 überschreiben", "0x00", 0x00},
    {PassKind::one, "one", "0xFF überschreiben", "0xFF", 0xFF},
    {PassKind::random, "random", "Zufallsdaten überschreiben", "Zufallsdaten", std::nullopt},
}};

const PassKindInfo& pass_info(PassKind kind);
inline std::string_view pass_kind_name(PassKind kind) {
    return pass_info(kind).name;
}
inline std::string_view pass_label(PassKind kind) {
    return pass_info(kind).label;
}
// The kind a word names ("zero", "one", "random"); absent for any other.
std::optional<PassKind> find_pass_kind(std::string_view name);

struct WipeMethod {
    std::string key;    // "fast", "dod", "paranoid"
    std::string label;  // shown on cards, confirmation and result screens
    std::vector<PassKind> passes;
    std::string card_suffix;  // after the label on its selection card (" — empfohlen")
    std::string card_line;    // the card's line below the title
};

// In display order; "dod" is the default choice.
const std::vector<WipeMethod>& WIPE_METHOD_LABELS();
inline constexpr std::string_view DEFAULT_WIPE_METHOD = "dod";

// nullptr for an unknown key.
const WipeMethod* find_wipe_method(std::string_view key);

}  // namespace velmora
