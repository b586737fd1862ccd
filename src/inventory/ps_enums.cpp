// Code → text tables of the Storage Management API enums.
//
// The values are those of the MSFT_Disk, MSFT_Volume and MSFT_PhysicalDisk
// classes (BusType follows STORAGE_BUS_TYPE):
//   BusType            0 Unknown, 1 SCSI, 2 ATAPI, 3 ATA, 4 1394, 5 SSA,
//                      6 Fibre Channel, 7 USB, 8 RAID, 9 iSCSI, 10 SAS, 11 SATA,
//                      12 SD, 13 MMC, 14 Virtual, 15 File Backed Virtual,
//                      16 Storage Spaces, 17 NVMe, 18 SCM, 19 UFS
//   PartitionStyle     0 RAW (uninitialised; the class calls it Unknown), 1 MBR, 2 GPT
//   OperationalStatus  0 Unknown, 1 Other, 2 OK, 3 Degraded, 4 Stressed,
//                      5 Predictive Failure, 6 Error, 7 Non-Recoverable Error,
//                      8 Starting, 9 Stopping, 10 Stopped, 11 In Service,
//                      12 No Contact, 13 Lost Communication, 14 Aborted,
//                      15 Dormant, 16 Supporting Entity in Error, 17 Completed,
//                      18 Power Mode, 0xD010 Online, 0xD011 Not Ready,
//                      0xD012 No Media, 0xD013 Offline, 0xD014 Failed
//   DriveType          0 Unknown, 1 Invalid Root Path, 2 Removable, 3 Fixed,
//                      4 Remote, 5 CD-ROM, 6 RAM Disk
//   FileSystemType     0 Unknown, 2 UFS, 3 HFS, 4 FAT, 5 FAT16, 6 FAT32,
//                      7 NTFS4, 8 NTFS5, 9 XFS, 10 AFS, 11 EXT2, 12 EXT3,
//                      13 ReiserFS, 14 NTFS, 15 ReFS, 0x8000 CSVFS_NTFS,
//                      0x8001 CSVFS_ReFS
//   MediaType          0 Unspecified, 3 HDD, 4 SSD, 5 SCM
// A code outside these tables is shown as its number, so nothing is lost.
#include "inventory/ps_enums.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>

#include "inventory/json_values.h"

namespace velmora {
namespace {

struct EnumEntry {
    long long code;
    const char* text;
};

constexpr EnumEntry kBusType[] = {
    {0, "Unknown"},
    {1, "SCSI"},
    {2, "ATAPI"},
    {3, "ATA"},
    {4, "1394"},
    {5, "SSA"},
    {6, "Fibre Channel"},
    {7, "USB"},
    {8, "RAID"},
    {9, "iSCSI"},
    {10, "SAS"},
    {11, "SATA"},
    {12, "SD"},
    {13, "MMC"},
    {14, "Virtual"},
    {15, "File Backed Virtual"},
    {16, "Storage Spaces"},
    {17, "NVMe"},
    {18, "SCM"},
    {19, "UFS"},
};

constexpr EnumEntry kPartitionStyle[] = {{0, "RAW"}, {1, "MBR"}, {2, "GPT"}};

constexpr EnumEntry kOperationalStatus[] = {
    {0, "Unknown"},
    {1, "Other"},
    {2, "OK"},
    {3, "Degraded"},
    {4, "Stressed"},
    {5, "Predictive Failure"},
    {6, "Error"},
    {7, "Non-Recoverable Error"},
    {8, "Starting"},
    {9, "Stopping"},
    {10, "Stopped"},
    {11, "In Service"},
    {12, "No Contact"},
    {13, "Lost Communication"},
    {14, "Aborted"},
    {15, "Dormant"},
    {16, "Supporting Entity in Error"},
    {17, "Completed"},
    {18, "Power Mode"},
    {0xD010, "Online"},
    {0xD011, "Not Ready"},
    {0xD012, "No Media"},
    {0xD013, "Offline"},
    {0xD014, "Failed"},
};

constexpr EnumEntry kDriveType[] = {
    {0, "Unknown"}, {1, "Invalid Root Path"}, {2, "Removable"}, {3, "Fixed"}, {4, "Remote"},
    {5, "CD-ROM"},  {6, "RAM Disk"},
};

constexpr EnumEntry kFileSystemType[] = {
    {0, "Unknown"},
    {2, "UFS"},
    {3, "HFS"},
    {4, "FAT"},
    {5, "FAT16"},
    {6, "FAT32"},
    {7, "NTFS4"},
    {8, "NTFS5"},
    {9, "XFS"},
    {10, "AFS"},
    {11, "EXT2"},
    {12, "EXT3"},
    {13, "ReiserFS"},
    {14, "NTFS"},
    {15, "ReFS"},
    {0x8000, "CSVFS_NTFS"},
    {0x8001, "CSVFS_ReFS"},
};

constexpr EnumEntry kMediaType[] = {{0, "Unspecified"}, {3, "HDD"}, {4, "SSD"}, {5, "SCM"}};

std::span<const EnumEntry> table(PsEnum kind) {
    switch (kind) {
        case PsEnum::BusType:
            return kBusType;
        case PsEnum::PartitionStyle:
            return kPartitionStyle;
        case PsEnum::OperationalStatus:
            return kOperationalStatus;
        case PsEnum::DriveType:
            return kDriveType;
        case PsEnum::FileSystemType:
            return kFileSystemType;
        case PsEnum::MediaType:
            return kMediaType;
    }
    return {};
}

std::optional<std::string> scalar_text(PsEnum kind, const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) {
        // Only whole numbers are codes; json_to_int rejects fractions.
        const auto code = json_to_int(v);
        if (!code) return std::nullopt;
        return ps_enum_text(kind, *code);
    }
    return std::nullopt;
}

}  // namespace

std::string ps_enum_text(PsEnum kind, long long code) {
    const auto entries = table(kind);
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [code](const EnumEntry& e) { return e.code == code; });
    if (it != entries.end()) return it->text;
    return std::to_string(code);
}

std::optional<std::string> json_to_enum_text(PsEnum kind, const nlohmann::json& v) {
    if (!v.is_array()) return scalar_text(kind, v);
    std::string joined;
    bool any = false;
    for (const auto& item : v) {
        const auto text = scalar_text(kind, item);
        if (!text) continue;
        if (any) joined += ", ";
        joined += *text;
        any = true;
    }
    if (!any) return std::nullopt;
    return joined;
}

}  // namespace velmora
