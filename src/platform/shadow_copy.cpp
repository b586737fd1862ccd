// The PowerShell scripts that create and delete a volume shadow copy, and the
// reading of their JSON replies into a ShadowCopy or a warning line.
#include "platform/shadow_copy.h"

#include "inventory/run_ps.h"
#include "os/script_values.h"
#include "platform/vss_errors.h"

namespace velmora {

std::string ps_single_quoted(const std::string& text) {
    // PowerShell ends a single-quoted string at ' and at the typographic
    // single quotes too; each is escaped by doubling it.
    static const char* const quotes[] = {"'", "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A",
                                         "\xE2\x80\x9B"};
    std::string out = "'";
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const char* q : quotes) {
            const std::size_t n = std::char_traits<char>::length(q);
            if (text.compare(i, n, q) == 0) {
                out.append(q, n).append(q, n);
                i += n;
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out + "'";
}

std::string vss_create_script(const std::string& letter, const std::string& journal_path,
                              const std::string& token) {
    // The ID goes to the journal the moment Create returns, before anything
    // else can fail or the time limit can end the script.
    std::string journal;
    if (!journal_path.empty() && !token.empty() &&
        token.find_first_not_of("0123456789abcdef") == std::string::npos) {
        journal = "  if ($r.ShadowID) { try { Add-Content -LiteralPath " +
                  ps_single_quoted(journal_path) + " -Value ('id " + token +
                  " ' + $r.ShadowID) -Encoding ASCII } catch {} }\n";
    }
    return "$ErrorActionPreference = 'Stop'\n"
           "try {\n"
           "  $class = Get-WmiObject -List Win32_ShadowCopy\n"
           "  $r = $class.Create('" +
           letter + ":\\', 'ClientAccessible')\n" + journal +
           "  if ($r.ReturnValue -ne 0) {\n"
           "    Write-Output (@{ ok = $false; err = ('ReturnValue ' + $r.ReturnValue) } | "
           "ConvertTo-Json -Compress)\n"
           "  } else {\n"
           "    $s = Get-WmiObject Win32_ShadowCopy | Where-Object { $_.ID -eq $r.ShadowID }\n"
           "    Write-Output (@{ ok = $true; id = $r.ShadowID; device = $s.DeviceObject } | "
           "ConvertTo-Json -Compress)\n"
           "  }\n"
           "} catch {\n"
           "  $made = $null; if ($r) { $made = $r.ShadowID }\n"
           "  Write-Output (@{ ok = $false; id = $made; err = $_.Exception.Message } | "
           "ConvertTo-Json -Compress)\n"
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
                             const LogCallback& log, const std::string& journal_path,
                             const std::string& token, bool* replied) {
    const std::string l = normalise_drive_letter(letter);
    std::string err;
    if (replied) *replied = false;
    try {
        if (!is_drive_letter(l)) {
            err = "ungültiger Laufwerksbuchstabe";
            if (replied) *replied = true;  // nothing was started, so nothing was made
        } else if (const auto reply =
                       run_ps(runner, vss_create_script(l, journal_path, token), VSS_CREATE_LIMIT);
                   reply && reply->is_object()) {
            if (replied) *replied = true;
            const auto ok = reply->find("ok");
            const std::string* id = text_member(*reply, "id");
            const std::string* device = text_member(*reply, "device");
            const bool ok_true = ok != reply->end() && ok->is_boolean() && ok->get<bool>();
            // Only an ID that the delete script can take back is kept; it is
            // kept also when its device is unusable, so the snapshot that
            // exists is deleted all the same.
            std::optional<std::string> kept_id;
            if (id && is_shadow_copy_id(*id)) kept_id = *id;
            // Only a real shadow-copy device is read.
            if (ok_true && kept_id && device && device->rfind(SHADOW_DEVICE_PREFIX, 0) == 0 &&
                device->size() > std::char_traits<char>::length(SHADOW_DEVICE_PREFIX))
                return ShadowCopy{kept_id, *device};
            if (!ok_true) {
                if (const std::string* e = text_member(*reply, "err")) err = vss_error_text(*e);
            }
            if (log) log(vss_warning_line(l, err));
            return ShadowCopy{kept_id, std::nullopt};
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
