// run_ps and as_list: one PowerShell child per script, its reply as JSON.
#include "inventory/run_ps.h"

#include "inventory/ps_output.h"

namespace velmora {

std::string ps_script_with_utf8_output(const std::string& script) {
    // Without this, PowerShell prints in the console's OEM code page and a
    // label such as "Sicherung Ü" arrives garbled. The encoding has no
    // byte-order mark; a failure to set it (no console) must not stop the
    // script itself.
    return "try { $__enc = New-Object System.Text.UTF8Encoding $false; "
           "[Console]::OutputEncoding = $__enc; $OutputEncoding = $__enc } catch {}\n" +
           script;
}

std::optional<nlohmann::json> run_ps(ProcessRunner& runner, const std::string& script,
                                     std::chrono::seconds limit) {
    try {
        const ProcessResult result = runner.run(
            "powershell",
            {"-NoProfile", "-NonInteractive", "-Command", ps_script_with_utf8_output(script)},
            std::chrono::duration_cast<std::chrono::milliseconds>(limit));
        // The exit code is not looked at: a script that printed its answer
        // and then failed still answered. Standard error is dropped.
        const auto text = decode_ps_output(result.out);
        if (!text) return std::nullopt;
        return parse_ps_json(*text);
    } catch (...) {
        // Not started (OsError), time-out (ProcessTimeout), anything else.
        return std::nullopt;
    }
}

std::vector<nlohmann::json> as_list(const std::optional<nlohmann::json>& value) {
    if (!value) return {};
    try {
        if (value->is_array()) return value->get<std::vector<nlohmann::json>>();
        return {*value};
    } catch (...) {
        return {};
    }
}

}  // namespace velmora
