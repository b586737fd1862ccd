// run_ps: runs one PowerShell script and returns its JSON reply; never throws.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "os/process_runner.h"

namespace velmora {

inline constexpr std::chrono::seconds PS_QUERY_LIMIT{40};

// "powershell -NoProfile -NonInteractive -Command <script>"; stdout decoded as
// UTF-8 (every script sets PowerShell's output encoding to UTF-8), from the
// OEM code page when it is not UTF-8, a BOM dropped, trimmed. Nothing for: no
// start, time-out, any exception of the runner (output above its cap
// included), empty output, output above 64 MiB or nested too
// deeply, output that is not one JSON value. Standard error and the exit code
// are ignored.
std::optional<nlohmann::json> run_ps(ProcessRunner& runner, const std::string& script,
                                     std::chrono::seconds limit = PS_QUERY_LIMIT);

// The script as it is handed to PowerShell: a first line that switches its
// output encoding to UTF-8, then `script`.
std::string ps_script_with_utf8_output(const std::string& script);

// Nothing → empty list; an array unchanged; any other value → a list of one.
std::vector<nlohmann::json> as_list(const std::optional<nlohmann::json>& value);

}  // namespace velmora
