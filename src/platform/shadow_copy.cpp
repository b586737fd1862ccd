#include "platform/shadow_copy.h"

#include "inventory/run_ps.h"
#include "os/script_values.h"

namespace velmora {

std::string vss_create_script(const std::string& letter) {
    return "$ErrorActionPreference = 'Stop'\n"
           "try {\n"
           "  $class = Get-WmiObject -List Win32_ShadowCopy\n"
           "  $r = $class.Create('" +
           letter +
           ":\\', 'ClientAccessible')\n"
           "  if ($r.ReturnValue -ne 0) {\n"
           "    Write-Output (@{ ok = $false; err = ('ReturnValue ' + $r.ReturnValue) } | "
           "ConvertTo-Json -Compress)\n"
           "  } else {\n"
           "    $s = Get-WmiObject Win32_ShadowCopy | Where-Object { $_.ID -eq $r.ShadowID }\n"
           "    Write-Output (@{ ok = $true; id = $s.ID; device = $s.DeviceObject } | "
           "ConvertTo-Json -Compress)\n"
           "  }\n"
           "} catch {\n"
           "  Write-Output (@{ ok = $false; err = $_.Exception.Message } | ConvertTo-Json "
           "-Compress)\n"
           "}\n";
}

std::string vss_delete_script(const std::string& id) {
    return "try {\n"
           "  $s = Get-WmiObject Win32_ShadowCopy -Filter \"ID='" +
           id +
           "'\"\n"
           "  if ($s) { $s | ForEach-Object { [void]$_.Delete() } }\n"
           "} catch { }\n";
}

std::string vss_warning_line(const std::string& letter, const std::string& err) {
    const std::string detail = err.empty() ? std::string() : " (" + err + ")";
    return "⚠ Schattenkopie für " + letter + ": fehlgeschlagen" + detail +
           " — kopiere direkt, Konsistenz bei aktiv beschriebenem Laufwerk nicht garantiert.";
}

namespace {

const std::string* text_member(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

ShadowCopy create_vss_shadow(ProcessRunner& runner, const std::string& letter,
                             const LogCallback& log) {
    const std::string l = normalise_drive_letter(letter);
    std::string err;
    try {
        if (!is_drive_letter(l)) {
            err = "ungültiger Laufwerksbuchstabe";
        } else if (const auto reply = run_ps(runner, vss_create_script(l), VSS_CREATE_LIMIT);
                   reply && reply->is_object()) {
            const auto ok = reply->find("ok");
            const std::string* id = text_member(*reply, "id");
            const std::string* device = text_member(*reply, "device");
            if (ok != reply->end() && ok->is_boolean() && ok->get<bool>() && id && device) {
                // Only a real shadow-copy device is read, and only an ID that
                // the delete script can take back is kept.
                if (device->rfind(SHADOW_DEVICE_PREFIX, 0) == 0 &&
                    device->size() > std::char_traits<char>::length(SHADOW_DEVICE_PREFIX) &&
                    is_shadow_copy_id(*id))
                    return ShadowCopy{*id, *device};
            } else if (const std::string* e = text_member(*reply, "err")) {
                err = *e;
            }
        }
        if (log) log(vss_warning_line(l, err));
    } catch (...) {
        // Never outward: a failed snapshot only means the volume is read live.
    }
    return ShadowCopy{};
}

void delete_vss_shadow(ProcessRunner& runner, const std::optional<std::string>& id) {
    if (!id || id->empty() || !is_shadow_copy_id(*id)) return;
    run_ps(runner, vss_delete_script(*id), VSS_DELETE_LIMIT);  // reply ignored; never throws
}

}  // namespace velmora
