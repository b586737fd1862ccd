// Names of the wizard's kinds, as one table per kind.
#include "ui/screens/wizard_kinds.h"

#include <array>
#include <utility>

namespace velmora {
namespace {

// Converts each wizard enum to its word and back through one constexpr table per enum, so both
// directions read the same pairs and cannot disagree. The public functions only pick the table;
// two templates search it from the front, name_in by kind and kind_in by name.
template <class E, std::size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

constexpr Names<AppMode, 2> APP_MODES{{{AppMode::clone, "clone"}, {AppMode::wipe, "wipe"}}};
// Keep the 8 in step with the rows: more rows do not compile, while fewer leave a default pair of
// Screen::select and an empty name, which screen_named("") would then find.
constexpr Names<Screen, 8> SCREENS{{
    {Screen::select, "select"},
    {Screen::confirm, "confirm"},
    {Screen::running, "running"},
    {Screen::done, "done"},
    {Screen::wipe_select, "wipe_select"},
    {Screen::wipe_confirm, "wipe_confirm"},
    {Screen::wipe_running, "wipe_running"},
    {Screen::wipe_done, "wipe_done"},
}};
constexpr Names<CloneMode, 2> CLONE_MODES{
    {{CloneMode::disk, "disk"}, {CloneMode::partition, "partition"}}};

template <class E, std::size_t N>
std::string_view name_in(const Names<E, N>& names, E kind) {
    for (const auto& [k, name] : names) {
        if (k == kind) return name;
    }
    return {};
}

// The match is exact, letter case included: "wipe" gives AppMode::wipe, "Wipe" gives nullopt.
template <class E, std::size_t N>
std::optional<E> kind_in(const Names<E, N>& names, std::string_view name) {
    for (const auto& [k, n] : names) {
        if (n == name) return k;
    }
    return std::nullopt;
}

}  // namespace

std::string_view name_of(AppMode mode) {
    return name_in(APP_MODES, mode);
}
std::string_view name_of(Screen screen) {
    return name_in(SCREENS, screen);
}
std::string_view name_of(CloneMode mode) {
    return name_in(CLONE_MODES, mode);
}

std::optional<AppMode> app_mode_named(std::string_view name) {
    return kind_in(APP_MODES, name);
}
std::optional<Screen> screen_named(std::string_view name) {
    return kind_in(SCREENS, name);
}
std::optional<CloneMode> clone_mode_named(std::string_view name) {
    return kind_in(CLONE_MODES, name);
}

}  // namespace velmora
