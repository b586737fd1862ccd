// A disk as Windows' storage service sees it right now: whether it is
// offline and why (Get-Disk's IsOffline and OfflineReason), its ID and its
// read-only flag. The jobs ask it after an online step instead of reading
// diskpart's answer, whose wording is localised and differs between versions.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "os/process_runner.h"

namespace velmora {

// MSFT_Disk.OfflineReason values.
enum class OfflineReason : int {
    none = 0,
    policy = 1,  // the user (or the SAN policy) took it offline
    redundant_path = 2,
    snapshot = 3,
    collision = 4,  // its MBR signature or GPT disk GUID equals an online disk's
    resource_exhaustion = 5,
    critical_write_failures = 6,
    data_integrity_scan_required = 7,
};

struct DiskState {
    bool offline = false;
    OfflineReason reason = OfflineReason::none;  // meaningful while offline
    bool read_only = false;
    // The disk ID in one text form: an MBR signature as 8 upper-case hex
    // digits, a GPT disk GUID in upper case without braces; "" when none.
    std::string id;
};

// The script for disk `number` (≥ 0), as run.
std::string disk_state_script(std::int64_t number);

// The state from one reply object; nothing when it lacks IsOffline.
std::optional<DiskState> disk_state_from_json(const nlohmann::json& reply);

// Asks Get-Disk afresh; nothing when the disk is not there or the query
// fails. Never throws.
std::optional<DiskState> query_disk_state(ProcessRunner& runner, std::int64_t number);

// The ID text of a disk as DiskState::id holds it: an MBR signature, or a
// GPT GUID given with or without braces, in either case.
std::string mbr_signature_id(std::uint32_t signature);
std::string gpt_guid_id(const std::string& guid);

}  // namespace velmora
