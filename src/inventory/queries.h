// The six inventory queries: each runs one PowerShell script through run_ps
// and turns its JSON reply into records. None of them throws; a failure gives
// the empty result (−1, {}, an empty list, map or set).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inventory/records.h"
#include "os/process_runner.h"

namespace velmora {

// The scripts, exactly as run (before run_ps adds its encoding line).
// The boot-disk script for `system_letter` (validated; ignored unless it is
// one letter), or for the letter it finds itself.
std::string boot_disk_script(const std::optional<std::string>& system_letter = std::nullopt);
extern const char* const DISKS_SCRIPT;
extern const char* const MEDIA_TYPES_SCRIPT;
extern const char* const VOLUMES_SCRIPT;
std::string disk_partitions_script(std::int64_t disk_number);  // number must be ≥ 0

// Number of the disk holding the running Windows; −1 when unknown.
int get_boot_disk_number(ProcessRunner& runner,
                         const std::optional<std::string>& system_letter = std::nullopt);

// {"disks": [...]} with `disks` always an array; {} on failure.
nlohmann::json query_disks(ProcessRunner& runner);

// The DiskRecords of a query_disks reply; empty for {}.
std::vector<DiskRecord> disk_records(const nlohmann::json& query_disks_reply);

// Disk number → media type text ("SSD", "HDD", "Unspecified", …).
std::map<int, std::string> query_disk_media_types(ProcessRunner& runner);

// Lettered volumes of drive type Fixed or Removable.
std::vector<VolumeRecord> query_volumes(ProcessRunner& runner);

// Letters of the volumes mounted right now, asked afresh.
std::set<std::string> live_volume_letters(ProcessRunner& runner);

// Lettered partitions of one disk. A negative number gives an empty list
// without starting PowerShell.
std::vector<PartitionRecord> query_disk_partitions(ProcessRunner& runner, std::int64_t disk_number);

}  // namespace velmora
