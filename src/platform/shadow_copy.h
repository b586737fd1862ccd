// Volume shadow copies through WMI's Win32_ShadowCopy, driven by short
// PowerShell scripts: a frozen snapshot of a volume that a clone reads instead
// of the live volume, and its removal afterwards.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "os/log_callback.h"
#include "os/process_runner.h"
#include "platform/system.h"  // ShadowCopy

namespace velmora {

inline constexpr std::chrono::seconds VSS_CREATE_LIMIT{60};
inline constexpr std::chrono::seconds VSS_DELETE_LIMIT{30};

// Every shadow-copy device path Windows reports begins with this.
inline constexpr const char* SHADOW_DEVICE_PREFIX = "\\\\?\\GLOBALROOT\\Device\\";

// The scripts; `letter` must be one upper-case letter, `id` a braced GUID.
std::string vss_create_script(const std::string& letter);
std::string vss_delete_script(const std::string& id);

// "⚠ Schattenkopie für {letter}: fehlgeschlagen{detail} — kopiere direkt, …"
std::string vss_warning_line(const std::string& letter, const std::string& err);

// Snapshot of the volume `letter` (with or without colon, either case). On
// failure logs the warning line through `log` (when given) and returns
// (nothing, nothing). A letter that is not one ASCII letter is refused without
// starting PowerShell. Never throws.
ShadowCopy create_vss_shadow(ProcessRunner& runner, const std::string& letter,
                             const LogCallback& log = {});

// Deletes the snapshot `id`; nothing for an absent or empty ID, and an ID that
// is not of the braced GUID form is refused without starting PowerShell.
// Never throws, reports nothing.
void delete_vss_shadow(ProcessRunner& runner, const std::optional<std::string>& id);

}  // namespace velmora
