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
// With a journal path and token (hexadecimal digits), the create script
// appends "id {token} {ID}" to the journal as soon as Create returns an ID.
std::string vss_create_script(const std::string& letter, const std::string& journal_path = {},
                              const std::string& token = {});

// `text` as a PowerShell single-quoted literal.
std::string ps_single_quoted(const std::string& text);
std::string vss_delete_script(const std::string& id);

// "⚠ Schattenkopie für {letter}: fehlgeschlagen{detail} — kopiere direkt, …"
std::string vss_warning_line(const std::string& letter, const std::string& err);

// Snapshot of the volume `letter` (with or without colon, either case). On
// failure logs the warning line through `log` (when given), a WMI return
// value as its German text, and returns no device; the ID stays whenever the
// reply named a valid one, so that snapshot is still deleted. A letter that
// is not one ASCII letter is refused without starting PowerShell. `replied`
// (when given) tells whether an answer came back: without one, Create may
// have run. Never throws.
ShadowCopy create_vss_shadow(ProcessRunner& runner, const std::string& letter,
                             const LogCallback& log = {}, const std::string& journal_path = {},
                             const std::string& token = {}, bool* replied = nullptr);

// Deletes the snapshot `id`; nothing for an absent or empty ID, and an ID that
// is not of the braced GUID form is refused without starting PowerShell.
// Never throws, reports nothing.
void delete_vss_shadow(ProcessRunner& runner, const std::optional<std::string>& id);

}  // namespace velmora
