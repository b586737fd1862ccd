// Get-Disk's view of one disk after an online step.
#include "inventory/disk_state.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "inventory/json_values.h"
#include "inventory/run_ps.h"
#include "os/script_values.h"

namespace velmora {

// Asks PowerShell for one disk and turns the JSON reply into a DiskState. query_disk_state checks
// the number, runs the script built here and hands the reply to disk_state_from_json; a failure at
// any step yields nothing. The two ID helpers bring signatures and GUIDs into one spelling, so IDs
// can be compared as plain text.
std::string disk_state_script(std::int64_t number) {
    // OfflineReason and Signature as plain numbers: an enum's text would be
    // the language of the system.
    return "$d = Get-Disk -Number " + std::to_string(number) +
           " -ErrorAction Stop\n"
           "[pscustomobject]@{ IsOffline = [bool]$d.IsOffline; "
           "OfflineReason = [int]$d.OfflineReason; IsReadOnly = [bool]$d.IsReadOnly; "
           "Signature = $d.Signature; Guid = $d.Guid } | ConvertTo-Json -Depth 2";
}

std::string mbr_signature_id(std::uint32_t signature) {
    // Eight digits and the terminating zero; 0x1A2B becomes "00001A2B".
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", signature);
    return buf;
}

std::string gpt_guid_id(const std::string& guid) {
    std::string out;
    for (char c : guid)
        if (c != '{' && c != '}')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<DiskState> disk_state_from_json(const nlohmann::json& reply) {
    const nlohmann::json* offline = json_member(reply, "IsOffline");
    if (!offline || !offline->is_boolean()) return std::nullopt;
    DiskState s;
    s.offline = offline->get<bool>();
    // A missing or unknown reason leaves `none`, so the cast only ever sees values the enum names.
    if (const nlohmann::json* r = json_member(reply, "OfflineReason"))
        if (const auto n = json_to_int(*r); n && *n >= 0 && *n <= 7)
            s.reason = static_cast<OfflineReason>(*n);
    if (const nlohmann::json* ro = json_member(reply, "IsReadOnly"); ro && ro->is_boolean())
        s.read_only = ro->get<bool>();
    if (const nlohmann::json* g = json_member(reply, "Guid"))
        if (const auto text = json_to_text(*g); text && !text->empty()) s.id = gpt_guid_id(*text);
    // The signature counts only where no GUID was found. Zero means no ID, and the upper bound
    // keeps the narrowing to 32 bits from cutting off digits.
    if (s.id.empty())
        if (const nlohmann::json* sig = json_member(reply, "Signature"))
            if (const auto n = json_to_int(*sig); n && *n > 0 && *n <= 0xFFFFFFFFLL)
                s.id = mbr_signature_id(static_cast<std::uint32_t>(*n));
    return s;
}

std::optional<DiskState> query_disk_state(ProcessRunner& runner, std::int64_t number) {
    if (!is_disk_number(number)) return std::nullopt;
    try {
        const auto reply = run_ps(runner, disk_state_script(number));
        if (!reply) return std::nullopt;
        return disk_state_from_json(*reply);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace velmora
