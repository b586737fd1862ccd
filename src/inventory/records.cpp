// Reads the drive records from PowerShell's JSON, member by member. A reader
// never throws: a member of the wrong type reads as absent.
#include "inventory/records.h"

#include <nlohmann/json.hpp>

#include "inventory/json_values.h"
#include "inventory/ps_enums.h"
#include "os/script_values.h"

namespace velmora {
namespace {

bool is_trim_char(char c) {
    // ConvertTo-Json writes an unset [char] as "\u0000"; treat it like a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_trim_char(s[b])) ++b;
    while (e > b && is_trim_char(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A [char] member: text, or its character code when PowerShell wrote a number.
std::string letter_text(const nlohmann::json* v) {
    if (v == nullptr) return {};
    if (v->is_string()) return trimmed(v->get<std::string>());
    if (v->is_number()) {
        const auto code = json_to_int(*v);
        if (code && *code > 32 && *code < 127) return std::string(1, static_cast<char>(*code));
    }
    return {};
}

template <typename T, typename F>
std::optional<T> read(const nlohmann::json& j, const char* key, F&& convert) {
    const nlohmann::json* v = json_member(j, key);
    if (v == nullptr) return std::nullopt;
    return convert(*v);
}

std::optional<bool> json_to_bool(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;
}

// A text that names something: blanks at both ends removed, empty → absent.
std::optional<std::string> json_to_name(const nlohmann::json& v) {
    auto t = json_to_text(v);
    if (t) t = trimmed(*t);
    if (t && t->empty()) t.reset();
    return t;
}

// A kernel device name ends up in a /dev path: anything else reads as absent.
std::optional<std::string> json_to_device_name(const nlohmann::json& v) {
    auto t = json_to_text(v);
    if (t && !is_device_name(*t)) t.reset();
    return t;
}

auto enum_reader(PsEnum kind) {
    return [kind](const nlohmann::json& v) { return json_to_enum_text(kind, v); };
}

}  // namespace

DiskRecord disk_record_from_json(const nlohmann::json& j) {
    DiskRecord r;
    try {
        // Disk numbers are never negative; a negative one would also collide
        // with the "boot disk unknown" value −1, so it reads as absent.
        r.Number = read<std::int64_t>(j, "Number", [](const nlohmann::json& v) {
            auto n = json_to_int(v);
            if (n && *n < 0) n.reset();
            return n;
        });
        r.FriendlyName = read<std::string>(j, "FriendlyName", json_to_text);
        r.Size = read<std::uint64_t>(j, "Size", json_to_size);
        r.BusType = read<std::string>(j, "BusType", enum_reader(PsEnum::BusType));
        r.PartitionStyle =
            read<std::string>(j, "PartitionStyle", enum_reader(PsEnum::PartitionStyle));
        r.OperationalStatus =
            read<std::string>(j, "OperationalStatus", enum_reader(PsEnum::OperationalStatus));
        r.IsBoot = read<bool>(j, "IsBoot", json_to_bool);
        r.IsSystem = read<bool>(j, "IsSystem", json_to_bool);
        r.SerialNumber = read<std::string>(j, "SerialNumber", json_to_name);
        r.UniqueId = read<std::string>(j, "UniqueId", json_to_name);
        r.Guid = read<std::string>(j, "Guid", json_to_name);
        r.DeviceName = read<std::string>(j, "DeviceName", json_to_device_name);
        r.InUse = read<std::string>(j, "InUse", json_to_name);
        r.WriteMount = read<std::string>(j, "WriteMount", json_to_name);
    } catch (...) {
        // Only allocation can throw here; what was read so far is kept.
    }
    return r;
}

VolumeRecord volume_record_from_json(const nlohmann::json& j) {
    VolumeRecord r;
    try {
        // A volume letter is exactly one ASCII letter; anything else would
        // not name a volume and must not end up in a device path.
        const std::string letter = letter_text(json_member(j, "DriveLetter"));
        if (letter.size() == 1 && is_ascii_letter(letter[0])) r.DriveLetter = letter;
        r.FileSystemType =
            read<std::string>(j, "FileSystemType", enum_reader(PsEnum::FileSystemType));
        r.DriveType = read<std::string>(j, "DriveType", enum_reader(PsEnum::DriveType));
        r.Size = read<std::uint64_t>(j, "Size", json_to_size);
        r.SizeRemaining = read<std::uint64_t>(j, "SizeRemaining", json_to_size);
        r.FileSystemLabel = read<std::string>(j, "FileSystemLabel", json_to_text);
        r.Path = read<std::string>(j, "Path", json_to_name);
        r.DeviceName = read<std::string>(j, "DeviceName", json_to_device_name);
        r.InUse = read<std::string>(j, "InUse", json_to_name);
        r.WriteMount = read<std::string>(j, "WriteMount", json_to_name);
    } catch (...) {
    }
    return r;
}

PartitionRecord partition_record_from_json(const nlohmann::json& j) {
    PartitionRecord r;
    try {
        r.DriveLetter = letter_text(json_member(j, "DriveLetter"));
        r.Offset = read<std::uint64_t>(j, "Offset", json_to_size).value_or(0);
        r.Size = read<std::uint64_t>(j, "Size", json_to_size).value_or(0);
    } catch (...) {
    }
    return r;
}

}  // namespace velmora
