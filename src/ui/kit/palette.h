// The palette: every colour of the interface as a named entry, the fixed colours outside it,
// the font families, and _c, which resolves an entry for the current appearance mode.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

namespace velmora {

// A (light, dark) pair of colour texts "#rrggbb". An entry that is the same in both modes is a
// pair with equal members, so every entry can be handed to _c or a themed widget alike.
struct ColorPair {
    std::string_view light;
    std::string_view dark;

    constexpr bool single() const { return light == dark; }
    static constexpr ColorPair same(std::string_view c) { return {c, c}; }
    friend constexpr bool operator==(const ColorPair&, const ColorPair&) = default;
};

// Palette entries.
inline constexpr ColorPair BG{"#f4f6fb", "#0b0d14"};
inline constexpr ColorPair CARD{"#ffffff", "#171a28"};
inline constexpr ColorPair BORDER{"#e4e8f5", "#262a3d"};
inline constexpr ColorPair DASH{"#d6dae8", "#2a2e42"};
inline constexpr ColorPair EMPTY_BG{"#fbfbfe", "#12141d"};
inline constexpr ColorPair EMPTY_ICON_BG{"#eef0f6", "#1e2130"};
inline constexpr ColorPair EMPTY_ICON_FG{"#a3a9c2", "#565b74"};
inline constexpr ColorPair INDIGO = ColorPair::same("#5b6bf5");
inline constexpr ColorPair INDIGO_DARK = ColorPair::same("#4854d1");
inline constexpr ColorPair INDIGO_TINT{"#e8ebff", "#1b1f3a"};
inline constexpr ColorPair INDIGO_BORDER{"#d7dcf7", "#2e3357"};
inline constexpr ColorPair CORAL = ColorPair::same("#e0553f");
inline constexpr ColorPair CORAL_DARK = ColorPair::same("#c2432f");
inline constexpr ColorPair CORAL_DANGER_BG{"#fff3ef", "#2a1815"};
inline constexpr ColorPair CORAL_ICON_BG{"#ffe4de", "#40211b"};
inline constexpr ColorPair CORAL_BORDER{"#ffcdbf", "#55291f"};
inline constexpr ColorPair CORAL_TEXT{"#ad3b24", "#ff9478"};
inline constexpr ColorPair CHEVRON{"#c3c8dc", "#4a4f68"};
inline constexpr ColorPair INDIGO_PILL_BG{"#eef1fb", "#1c2038"};
inline constexpr ColorPair TEXT{"#33364a", "#f2f3f9"};
// Secondary text and text on danger surfaces keep 4.5:1 on every surface they lie on, as
// rendered: small thin glyphs come out lighter than their colour, so both leave a margin.
inline constexpr ColorPair SUBTEXT{"#585f79", "#9095b3"};
inline constexpr ColorPair GREEN_DONE = ColorPair::same("#3fa563");
inline constexpr ColorPair GREEN_DONE_TINT{"#e9f7ee", "#16281f"};
inline constexpr ColorPair TRACK{"#e8ebff", "#23273f"};
// The text of the warning boxes on CORAL_DANGER_BG: dark red in light mode, a light coral in
// dark mode, both above 4.5:1 against the box.
inline constexpr ColorPair WARNING_TEXT{"#7a3428", "#ffb6a6"};
// A button that cannot be pressed now: a muted face whatever its colour when enabled, and a
// label that stays as legible as any other text on it (4.5:1 or more).
inline constexpr ColorPair DISABLED_FACE{"#e2e5ef", "#262a3d"};
inline constexpr ColorPair DISABLED_TEXT{"#50566f", "#a2a7c2"};
// Faces of the filled buttons with white labels, a shade darker than the accents so that the
// label reads at 4.5:1 or more; and indigo for button labels on cards in both modes.
inline constexpr ColorPair CORAL_FACE = ColorPair::same("#cf4731");
inline constexpr ColorPair INDIGO_FACE = ColorPair::same("#5263f0");
inline constexpr ColorPair INDIGO_TEXT{"#4854d1", "#9aa5ff"};
// The keyboard focus ring around buttons, cards, tiles and rows, drawn outside them: 3:1 or more
// against the page, the cards and the filled indigo and coral faces, in both modes.
inline constexpr ColorPair FOCUS_RING{"#1a1c3a", "#e6e9ff"};

// Fixed colours, the same in both modes.
inline constexpr std::string_view WHITE = "#ffffff";  // donation text, active toggle
// The donation button's face: white reads on it at 4.5:1, and the focus ring at 3:1.
inline constexpr std::string_view DONATE_FACE = "#d0246e";
inline constexpr std::string_view DONATE_HOVER = "#b01e5d";
inline constexpr std::string_view DIM_LAYER = "#12142a";  // behind the picker, opacity 0.5
inline constexpr double DIM_LAYER_OPACITY = 0.5;
inline constexpr std::string_view WARNING_BOX_TEXT = "#7a3428";
inline constexpr int SHADOW_RGB[3] = {51, 54, 74};  // every soft card shadow

// Font families.
inline constexpr std::string_view FONT = "Quicksand";
inline constexpr std::string_view ENTRY_FONT = "Nunito";  // confirmation name entries, 14
inline constexpr std::string_view LOG_FONT = "Consolas";  // progress log boxes, 10

// The member of `value` for the current appearance mode: dark in dark mode, light otherwise.
std::string _c(const ColorPair& value);
// A single colour comes back unchanged.
std::string _c(std::string_view value);

// "#rrggbb" as a QColor / QString.
QColor qcolor(std::string_view rgb);
inline QString qstr(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace velmora
