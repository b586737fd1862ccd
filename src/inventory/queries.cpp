// Inventory queries over PowerShell's storage cmdlets.
#include "inventory/queries.h"

#include <limits>

#include "inventory/json_values.h"
#include "inventory/ps_enums.h"
#include "inventory/run_ps.h"
#include "os/script_values.h"

namespace velmora {

// Builds PowerShell scripts, passes them to run_ps and turns the JSON replies into numbers, maps
// and records. A list reply goes through as_list, entries that are not objects are dropped, and
// the reader for single records does the rest. query_disks stops halfway: it hands back tidied
// JSON, which disk_records converts in a separate step. No state is kept between calls, so each
// query starts afresh.
std::string boot_disk_script(const std::optional<std::string>& system_letter) {
    // The system letter: the one the caller validated, else SystemDrive, else
    // the Windows folder's drive, else C. `$env:SystemDrive.TrimEnd(':')`
    // alone fails when the variable is unset and protects nothing.
    std::string s;
    const std::string given = system_letter ? normalise_drive_letter(*system_letter) : "";
    // Only a text that passes is_drive_letter is placed between the quotes of the script. No
    // letter, or an unusable one, takes the other branch, where the script looks for the letter
    // itself.
    if (is_drive_letter(given)) {
        s = "$sysLetter = '" + given + "'\n";
    } else {
        s = "$sysLetter = ''\n"
            "if ($env:SystemDrive) { $sysLetter = \"$env:SystemDrive\".TrimEnd(':') }\n"
            "if ($sysLetter -notmatch '^[A-Za-z]$') {\n"
            "  $sysLetter = ''\n"
            "  try { $w = [Environment]::GetFolderPath('Windows'); "
            "if ($w -match '^([A-Za-z]):') { $sysLetter = $Matches[1] } } catch {}\n"
            "}\n"
            "if (-not $sysLetter) { $sysLetter = 'C' }\n";
    }
    // Two independent methods, so that a failure of the first alone does not
    // leave the system disk unprotected. A null DiskNumber counts as not found.
    return s +
           "$num = -1\n"
           "try { $num = (Get-Partition -DriveLetter $sysLetter -ErrorAction Stop).DiskNumber } "
           "catch { $num = -1 }\n"
           "if ($null -eq $num) { $num = -1 }\n"
           "if ($num -lt 0) {\n"
           "  try {\n"
           "    $ld = Get-CimInstance -ClassName Win32_LogicalDisk "
           "-Filter \"DeviceID='$($sysLetter):'\" -ErrorAction Stop\n"
           "    $parts = @(Get-CimAssociatedInstance -InputObject $ld "
           "-ResultClassName Win32_DiskPartition -ErrorAction Stop)\n"
           "    if ($parts.Count -gt 0) { $num = $parts[0].DiskIndex }\n"
           "  } catch {}\n"
           "}\n"
           "Write-Output $num";
}

// @(...) keeps $rows an array even for one disk, and holding it in a property stops the pipeline
// from unrolling it, so a single disk does not arrive as a bare object.
const char* const DISKS_SCRIPT =
    "$rows = @(Get-Disk | Select-Object "
    "Number,FriendlyName,Size,BusType,PartitionStyle,OperationalStatus,"
    "IsBoot,IsSystem,SerialNumber,UniqueId,Guid)\n"
    "[pscustomobject]@{ disks = $rows } | ConvertTo-Json -Depth 4";

// Nothing wraps the rows here: a single one is printed as a bare object, several as an array. The
// reader hands either form to as_list.
const char* const MEDIA_TYPES_SCRIPT =
    "Get-PhysicalDisk | Select-Object DeviceId,MediaType | ConvertTo-Json -Depth 2";

const char* const VOLUMES_SCRIPT =
    "Get-Volume | Where-Object { $_.DriveLetter -and $_.DriveType -in @('Fixed','Removable') } "
    "| Select-Object DriveLetter,FileSystemType,DriveType,Size,SizeRemaining,FileSystemLabel,Path "
    "| ConvertTo-Json -Depth 3";

// The number is not checked here; query_disk_partitions turns negative ones away first. As an
// integer it can add nothing but digits and a sign to the script text.
std::string disk_partitions_script(std::int64_t disk_number) {
    return "Get-Partition -DiskNumber " + std::to_string(disk_number) +
           " | Where-Object { $_.DriveLetter -match '^[A-Za-z]$' } "
           "| Select-Object DriveLetter,Offset,Size | ConvertTo-Json -Depth 3";
}

int get_boot_disk_number(ProcessRunner& runner, const std::optional<std::string>& system_letter) {
    const auto reply = run_ps(runner, boot_disk_script(system_letter));
    if (!reply) return -1;
    const auto n = json_to_int(*reply);
    // The range is checked before the cast because narrowing could name a wrong disk: 4294967296
    // would become 0. The script's own −1 leaves here too.
    if (!n || *n < 0 || *n > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(*n);
}

nlohmann::json query_disks(ProcessRunner& runner) {
    try {
        const auto reply = run_ps(runner, DISKS_SCRIPT);
        if (!reply || !reply->is_object()) return nlohmann::json::object();
        nlohmann::json out = *reply;
        // contains() comes first because operator[] on a non-const object would insert a missing
        // member as null.
        nlohmann::json disks = out.contains("disks") ? out["disks"] : nlohmann::json();
        // Windows PowerShell 5.1 sometimes writes an array held in a property
        // as {"value": [...], "Count": n}; unwrap it.
        if (disks.is_object() && disks.contains("value") && disks["value"].is_array() &&
            disks.contains("Count")) {
            // The temporary gets its own copy of the inner array, which belongs to the object
            // being replaced. {"value": [a, b], "Count": 2} becomes [a, b].
            disks = nlohmann::json(disks["value"]);
        }
        std::vector<nlohmann::json> list;
        const std::optional<nlohmann::json> held =
            disks.is_null() ? std::nullopt : std::optional<nlohmann::json>(std::move(disks));
        for (auto& d : as_list(held)) {
            if (d.is_object()) list.push_back(std::move(d));
        }
        // An empty vector is stored as [], so {"disks": []} means a reply without usable disks,
        // while {} means the query failed.
        out["disks"] = std::move(list);
        return out;
    } catch (...) {
        return nlohmann::json::object();
    }
}

std::vector<DiskRecord> disk_records(const nlohmann::json& query_disks_reply) {
    std::vector<DiskRecord> out;
    try {
        const nlohmann::json* disks = json_member(query_disks_reply, "disks");
        if (disks == nullptr) return out;
        for (const auto& d : as_list(*disks)) {
            if (d.is_object()) out.push_back(disk_record_from_json(d));
        }
    } catch (...) {
    }
    return out;
}

std::map<int, std::string> query_disk_media_types(ProcessRunner& runner) {
    std::map<int, std::string> out;
    try {
        for (const auto& entry : as_list(run_ps(runner, MEDIA_TYPES_SCRIPT))) {
            const nlohmann::json* id = json_member(entry, "DeviceId");
            if (id == nullptr) continue;
            // The id may be a number or digits in a string: both 3 and "3" give 3. Any other id
            // skips the entry.
            const auto n = json_to_int(*id);
            if (!n || *n < std::numeric_limits<int>::min() ||
                *n > std::numeric_limits<int>::max()) {
                continue;
            }
            std::string media;
            if (const nlohmann::json* m = json_member(entry, "MediaType")) {
                media = json_to_enum_text(PsEnum::MediaType, *m).value_or("");
            }
            // A missing, null or unreadable media type gets the same text as code 0, while code 4
            // gives "SSD". If an id occurs twice, the later entry wins.
            out[static_cast<int>(*n)] = media.empty() ? "Unspecified" : media;
        }
    } catch (...) {
    }
    // Entries stored before an exception are kept, so the map may be partial.
    return out;
}

std::vector<VolumeRecord> query_volumes(ProcessRunner& runner) {
    std::vector<VolumeRecord> out;
    try {
        for (const auto& v : as_list(run_ps(runner, VOLUMES_SCRIPT))) {
            if (v.is_object()) out.push_back(volume_record_from_json(v));
        }
    } catch (...) {
    }
    return out;
}

// Every call runs the full volume query again. An empty set can mean either no lettered volumes or
// a failed query, and letters keep the case in which the reply gave them.
std::set<std::string> live_volume_letters(ProcessRunner& runner) {
    std::set<std::string> out;
    try {
        for (const VolumeRecord& v : query_volumes(runner)) {
            if (v.DriveLetter && !v.DriveLetter->empty()) out.insert(*v.DriveLetter);
        }
    } catch (...) {
    }
    return out;
}

std::vector<PartitionRecord> query_disk_partitions(ProcessRunner& runner,
                                                   std::int64_t disk_number) {
    std::vector<PartitionRecord> out;
    if (disk_number < 0) return out;
    try {
        for (const auto& p : as_list(run_ps(runner, disk_partitions_script(disk_number)))) {
            // An unreadable offset or size becomes 0 in the record and an unreadable letter an
            // empty string; the partition itself stays in the list.
            if (p.is_object()) out.push_back(partition_record_from_json(p));
        }
    } catch (...) {
    }
    return out;
}

}  // namespace velmora
