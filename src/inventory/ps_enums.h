// Texts of the Storage Management enum members that ConvertTo-Json may write
// as numbers (BusType, MediaType, DriveType, OperationalStatus, …), mapped to
// the texts Windows PowerShell shows for them.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace velmora {

enum class PsEnum {
    BusType,            // MSFT_Disk.BusType
    PartitionStyle,     // MSFT_Disk.PartitionStyle
    OperationalStatus,  // MSFT_Disk.OperationalStatus (an array of codes)
    DriveType,          // MSFT_Volume.DriveType
    FileSystemType,     // MSFT_Volume.FileSystemType
    MediaType,          // MSFT_PhysicalDisk.MediaType
};

// Text for one numeric member value; an unknown code gives its decimal digits.
std::string ps_enum_text(PsEnum kind, long long code);

// Reads an enum member given as text (kept verbatim), as a number (mapped),
// or as an array of either (joined with ", ", as Windows lists several
// states). Any other JSON value is absent.
std::optional<std::string> json_to_enum_text(PsEnum kind, const nlohmann::json& v);

}  // namespace velmora
