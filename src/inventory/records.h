// Drive records as PowerShell's ConvertTo-Json reports them. Every member is
// optional: a member that is missing or null in the reply reads as absent.
// Readers are lenient where Windows PowerShell 5.1 varies (enum members as
// text or as numbers, mapped to the texts Windows shows; sizes as numbers or
// strings holding an integer) and never throw; a member of the wrong type
// reads as absent.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct DiskRecord {                      // Get-Disk
    std::optional<std::int64_t> Number;  // never negative
    std::optional<std::string> FriendlyName;
    std::optional<std::uint64_t> Size;
    std::optional<std::string> BusType;  // text as Windows shows it ("NVMe", "SATA", …)
    std::optional<std::string> PartitionStyle;
    std::optional<std::string> OperationalStatus;
    std::optional<bool> IsBoot;    // holds the running Windows
    std::optional<bool> IsSystem;  // holds the system partition (EFI, boot loader)
    // What tells this drive from another that later gets the same number.
    std::optional<std::string> SerialNumber;  // blanks at both ends removed
    std::optional<std::string> UniqueId;
    std::optional<std::string> Guid;  // GPT disk GUID; absent for MBR disks
    // Linux only: the kernel name the disk is shown and addressed by ("sdb").
    std::optional<std::string> DeviceName;  // always an is_device_name
    // Why the disk cannot be written now ("sdb wird verwendet: /home ist
    // eingehängt"); absent when nothing holds it. Windows takes its disks
    // offline instead and never sets it.
    std::optional<std::string> InUse;
    // Where the disk or one of its partitions is mounted read-write: then it
    // cannot be copied consistently (Linux has no shadow copies).
    std::optional<std::string> WriteMount;
};

struct VolumeRecord {                        // Get-Volume
    std::optional<std::string> DriveLetter;  // exactly one ASCII letter, no colon
    std::optional<std::string> FileSystemType;
    std::optional<std::string> DriveType;
    std::optional<std::uint64_t> Size;
    std::optional<std::uint64_t> SizeRemaining;
    std::optional<std::string> FileSystemLabel;
    std::optional<std::string> Path;  // the volume GUID path "\\?\Volume{…}\"
    // Linux only: the partition's kernel name ("sdb2"), which takes the drive
    // letter's place as the volume's key; InUse and WriteMount as for disks.
    std::optional<std::string> DeviceName;
    std::optional<std::string> InUse;
    std::optional<std::string> WriteMount;
};

struct PartitionRecord {       // Get-Partition, lettered partitions of one disk
    std::string DriveLetter;   // trimmed (also of NUL); empty when missing
    std::uint64_t Offset = 0;  // missing, null or zero → 0
    std::uint64_t Size = 0;
};

DiskRecord disk_record_from_json(const nlohmann::json& j);
VolumeRecord volume_record_from_json(const nlohmann::json& j);
PartitionRecord partition_record_from_json(const nlohmann::json& j);

}  // namespace velmora
