// DiskSource: one selectable drive of the wizard. Its display text is also
// its identity: equal display texts mean the same drive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// extra: for kind "disk" {"number": int, "name": text, on Linux "device": kernel name};
// for "partition" {"letter": text} (on Linux the partition's kernel name).
using ExtraValue = std::variant<std::int64_t, std::string>;
using ExtraMap = std::map<std::string, ExtraValue>;

// What tells a drive apart from another that later takes its number or
// letter, taken when the drive is listed. Disk: serial number, UniqueId,
// GPT GUID, bus and size. Volume: its volume GUID path and size.
struct DriveIdentity {
    std::string serial;
    std::string unique_id;
    std::string guid;
    std::string bus;
    std::string volume_path;
    std::uint64_t size = 0;

    // Something to compare by: a disk's serial, UniqueId or GUID, or a volume's path.
    bool usable() const {
        return !serial.empty() || !unique_id.empty() || !guid.empty() || !volume_path.empty();
    }
    bool operator==(const DriveIdentity&) const = default;
};

// What a selectable drive is: a whole disk, or one volume (a partition).
enum class DriveKind { disk, partition };

// "disk" / "partition": the word the reports and the JSON lines use.
const char* drive_kind_name(DriveKind kind);

struct DiskSource {
    std::string display;
    std::string path;
    std::uint64_t size = 0;
    DriveKind kind = DriveKind::disk;
    ExtraMap extra;
    DriveIdentity identity;  // as listed; the jobs compare it with a fresh query

    bool same_drive(const DiskSource& other) const { return display == other.display; }

    // Typed accessors for `extra`; absent when missing or of the other type.
    std::optional<std::int64_t> number() const;
    std::optional<std::string> name() const;
    std::optional<std::string> letter() const;  // a volume's key: drive letter or kernel name
    std::optional<std::string> device() const;  // a Linux disk's kernel name ("sdb")
};

// Whether a fresh list still holds the drive that was chosen as it was: the
// same display text (its number or letter, name and size) and, where the
// drive could be told apart, the same identity. A drive renumbered, swapped
// or unplugged is not.
bool listed_unchanged(const DiskSource& chosen, const std::vector<DiskSource>& fresh);

}  // namespace velmora
