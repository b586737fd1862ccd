// WindowsSystem's part in rebuilding a copied Windows' start: the calls passed
// to bcdboot, reg and the letter cmdlets (start_tools.h).
#include "platform/start_tools.h"
#include "platform/windows_system.h"

namespace velmora {

// Hands each step of making a copied Windows startable to a free function, adding this object's
// process runner where a tool has to run. Nothing is checked, stored or caught here: letters,
// offsets and results pass through unchanged.
bool WindowsSystem::can_rebuild_windows_start() {
    return true;
}

std::optional<StartFiles> WindowsSystem::volume_start_files(const std::string& letter) {
    return native_start_files(letter);
}

// The partition is named by disk number and byte offset, since it has no letter yet. Keep both:
// remove_temporary_letter needs them again together with the letter returned here.
std::optional<std::string> WindowsSystem::assign_temporary_letter(std::int64_t number,
                                                                  std::uint64_t offset) {
    return run_assign_letter(*runner_, number, offset);
}

bool WindowsSystem::remove_temporary_letter(std::int64_t number, std::uint64_t offset,
                                            const std::string& letter) {
    return run_remove_letter(*runner_, number, offset, letter);
}

ToolResult WindowsSystem::rebuild_boot_files(const std::string& windows_letter,
                                             const std::string& boot_letter,
                                             StartFirmware firmware) {
    return run_bcdboot(*runner_, windows_letter, boot_letter, firmware);
}

ToolResult WindowsSystem::set_system_drive_value(const std::string& windows_letter,
                                                 const std::vector<std::uint8_t>& value) {
    return run_system_drive_edit(*runner_, windows_letter, value);
}

}  // namespace velmora
