// The kinds the wizard switches on: which job, which screen, which clone
// mode. Their names are the words the log, the tests and the command line
// use, so each kind converts to and from its name.
#pragma once

#include <optional>
#include <string_view>

namespace velmora {

enum class AppMode { clone, wipe };
enum class Screen {
    select,
    confirm,
    running,
    done,
    wipe_select,
    wipe_confirm,
    wipe_running,
    wipe_done
};
enum class CloneMode { disk, partition };

// "clone"/"wipe", "select" … "wipe_done", "disk"/"partition".
std::string_view name_of(AppMode mode);
std::string_view name_of(Screen screen);
std::string_view name_of(CloneMode mode);

// The kind of a name; nothing for an unknown one.
std::optional<AppMode> app_mode_named(std::string_view name);
std::optional<Screen> screen_named(std::string_view name);
std::optional<CloneMode> clone_mode_named(std::string_view name);

}  // namespace velmora
