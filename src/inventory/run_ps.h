// run_ps: runs one PowerShell script and returns its JSON reply; never throws.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process_runner.h"

namespace velmora {

inline constexpr std::chrono::seconds PS_QUERY_LIMIT{40};

// "powershell -NoProfile -NonInteractive -Command <script>"; stdout decoded as
// UTF-8 (every script sets PowerShell's output encoding to UTF-8) and trimmed.
// Nothing for: no start, time-out, empty output, output that is not JSON.
std::optional<nlohmann::json> run_ps(ProcessRunner& runner, const std::string& script,
                                     std::chrono::seconds limit = PS_QUERY_LIMIT);

// Nothing → empty list; an array unchanged; any other value → a list of one.
std::vector<nlohmann::json> as_list(const std::optional<nlohmann::json>& value);

}  // namespace velmora
