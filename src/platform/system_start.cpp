// The System defaults for rebuilding a Windows copy's start: a System without
// Windows' tools can do none of it.
#include "platform/system.h"

namespace velmora {

bool System::can_rebuild_windows_start() {
    return false;
}

std::optional<StartFiles> System::volume_start_files(const std::string&) {
    return std::nullopt;
}

std::optional<std::string> System::assign_temporary_letter(std::int64_t, std::uint64_t) {
    return std::nullopt;
}

bool System::remove_temporary_letter(std::int64_t, std::uint64_t, const std::string&) {
    return false;
}

ToolResult System::rebuild_boot_files(const std::string&, const std::string&, StartFirmware) {
    return ToolResult{false, os_name() + " hat kein bcdboot."};
}

ToolResult System::set_system_drive_value(const std::string&, const std::vector<std::uint8_t>&) {
    return ToolResult{false, os_name() + " kann die Windows-Registry der Kopie nicht bearbeiten."};
}

}  // namespace velmora
