// The wipe methods the user can choose, and the log label of each pass kind.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct WipeMethod {
    std::string key;    // "fast", "dod", "paranoid"
    std::string label;  // shown on cards, confirmation and result screens
    std::vector<std::string> passes;
    std::string card_suffix;  // after the label on its selection card (" — empfohlen")
    std::string card_line;    // the card's line below the title
};

// In display order; "dod" is the default choice.
const std::vector<WipeMethod>& WIPE_METHOD_LABELS();
inline constexpr std::string_view DEFAULT_WIPE_METHOD = "dod";

// nullptr for an unknown key.
const WipeMethod* find_wipe_method(std::string_view key);

// A pass kind and the label its pass line shows.
struct PassLabel {
    std::string_view kind;
    std::string_view label;
};

// Every pass kind the wipe engine knows (also reachable as WipeEngine::PASS_LABELS).
inline constexpr std::array<PassLabel, 3> PASS_LABELS{{
    {"zero", "0x00 überschreiben"},
    {"one", "0xFF überschreiben"},
    {"random", "Zufallsdaten überschreiben"},
}};

// "zero" → "0x00 überschreiben", "one" → "0xFF überschreiben",
// "random" → "Zufallsdaten überschreiben"; empty for an unknown kind.
std::string_view pass_label(std::string_view kind);

}  // namespace velmora
