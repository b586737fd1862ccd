// Source lists and display texts of the wizard's drives.
#include "inventory/source_lists.h"

#include "inventory/fmt_size.h"
#include "os/script_values.h"

namespace velmora {
namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// An empty label counts as missing, so an unlabelled volume shows its file system type, such as
// "NTFS", instead; with neither, the text is empty and volume_display leaves the middle blank.
std::string volume_label(const VolumeRecord& v) {
    if (v.FileSystemLabel && !v.FileSystemLabel->empty()) return *v.FileSystemLabel;
    return v.FileSystemType.value_or("");
}

}  // namespace

// Compares whole strings, so "c" matches "C" but not "C:"; callers strip the colon first. Two
// empty strings are equal. volume_sources also passes kernel names through here.
bool same_letter(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

std::string system_letter(const std::optional<std::string>& system_drive) {
    // An empty value is treated like an unset one. Only trailing colons go and the case stays:
    // "d:" gives "d", which same_letter still matches with "D".
    std::string s = (system_drive && !system_drive->empty()) ? *system_drive : "C:";
    while (!s.empty() && s.back() == ':') s.pop_back();
    return s;
}

std::string disk_display(const DiskRecord& disk) {
    // Linux users know their disks by the kernel's name, not by a number.
    const std::string head =
        disk.DeviceName ? *disk.DeviceName
                        : "Disk " + (disk.Number ? std::to_string(*disk.Number) : std::string("?"));
    // Absent parts never suppress the line: number and name turn into "?", the bus into nothing.
    return head + " — " + disk.FriendlyName.value_or("?") + " (" + fmt_size(disk.Size) + ", " +
           disk.BusType.value_or("") + ")";
}

// The letter wins when a record has both. An empty letter falls through to the kernel name, so an
// empty result means neither was usable.
std::string volume_key(const VolumeRecord& volume) {
    if (volume.DriveLetter && !volume.DriveLetter->empty()) return *volume.DriveLetter;
    return volume.DeviceName.value_or("");
}

bool system_volume_known(const std::vector<VolumeRecord>& volumes, const std::string& system_key) {
    // A device name is accepted without a search, because the device holding / need not be among
    // the listed volumes.
    if (is_device_name(system_key)) return true;
    if (!is_drive_letter(system_key)) return false;
    for (const VolumeRecord& v : volumes)
        if (same_letter(volume_key(v), system_key)) return true;
    return false;
}

std::string volume_key_text(const std::string& key) {
    return is_drive_letter(key) ? key + ":" : key;
}

std::string volume_display(const VolumeRecord& volume) {
    return volume_key_text(volume_key(volume)) + "  " + volume_label(volume) + "  (" +
           fmt_size(volume.Size) + ")";
}

std::string busy_targets_message(const InventorySnapshot& snapshot, bool disks) {
    std::string text;
    // Joins the reasons as sentences: each gets its full stop here, and the space goes in front of
    // all but the first. Reasons "A" and "B" give "A. B.", so the InUse texts must come without a
    // closing stop.
    auto add = [&text](const std::optional<std::string>& why) {
        if (!why || why->empty()) return;
        if (!text.empty()) text += " ";
        text += *why + ".";
    };
    if (disks) {
        for (const DiskRecord& d : snapshot.disks) add(d.InUse);
    } else {
        for (const VolumeRecord& v : snapshot.volumes) add(v.InUse);
    }
    // Without a reason the text stays empty, so the closing sentence never stands alone.
    if (text.empty()) return text;
    return text + " Was verwendet wird, wird nicht als Ziel angeboten.";
}

// Works on a copy, leaving the snapshot as it was. Disk 0 is a valid boot disk, hence the test for
// >= 0: boot_disk 0 with protected number 2 gives both and a known result, while -1 adds nothing
// and leaves `known` as reported.
ProtectedDisks list_protection(const InventorySnapshot& snapshot) {
    ProtectedDisks p = snapshot.protected_disks;
    if (snapshot.boot_disk >= 0) {
        p.numbers.insert(snapshot.boot_disk);
        p.known = true;
    }
    return p;
}

// Absent values become "" or 0, so whoever compares identities cannot tell a missing serial from
// an empty one.
DriveIdentity disk_identity(const DiskRecord& disk) {
    DriveIdentity id;
    id.serial = disk.SerialNumber.value_or("");
    id.unique_id = disk.UniqueId.value_or("");
    id.guid = disk.Guid.value_or("");
    id.bus = disk.BusType.value_or("");
    id.size = disk.Size.value_or(0);
    return id;
}

// The drive letter is not part of the identity; volume_sources carries it in `extra`.
DriveIdentity volume_identity(const VolumeRecord& volume) {
    DriveIdentity id;
    id.volume_path = volume.Path.value_or("");
    id.size = volume.Size.value_or(0);
    return id;
}

std::vector<DiskSource> disk_sources(const InventorySnapshot& snapshot, bool exclude_boot,
                                     const DiskPathFn& disk_path) {
    std::vector<DiskSource> out;
    const ProtectedDisks protection = list_protection(snapshot);
    // Unknown means closed: without the system disk no disk is a safe target.
    if (exclude_boot && !protection.known) return out;
    for (const DiskRecord& d : snapshot.disks) {
        // This holds for source lists too: path and `extra` below both dereference the number.
        if (!d.Number) continue;
        if (exclude_boot && protection.covers(*d.Number)) continue;
        if (exclude_boot && d.InUse) continue;  // mounted or held: writing it would corrupt it
        DiskSource s;
        s.display = disk_display(d);
        // Calling an empty std::function throws, so an empty one falls back to the Windows path.
        s.path = disk_path ? disk_path(*d.Number) : windows_disk_path(*d.Number);
        s.size = d.Size.value_or(0);
        s.kind = DriveKind::disk;
        s.extra = {{"number", *d.Number}, {"name", d.FriendlyName.value_or("?")}};
        // Present only for records with a kernel name, so readers have to check for it.
        if (d.DeviceName) s.extra["device"] = *d.DeviceName;
        s.identity = disk_identity(d);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<DiskSource> volume_sources(const InventorySnapshot& snapshot, bool exclude_system,
                                       const std::optional<std::string>& system_drive,
                                       const VolumePathFn& volume_path) {
    // Stays empty when no system drive is given; the check below then decides whether a target
    // list may show anything.
    std::string sys;
    // Linux names the device that holds / (a partition, or a whole disk or a
    // mapper device that no volume key matches: its partitions are in use).
    if (system_drive)
        sys = is_device_name(*system_drive) ? *system_drive : normalise_drive_letter(*system_drive);
    std::vector<DiskSource> out;
    // Without the system volume's key no volume is a safe target; nor when
    // the system's letter names no listed volume (then which one it is cannot be told).
    if (exclude_system && !system_volume_known(snapshot.volumes, sys)) return out;
    const ProtectedDisks guarded = list_protection(snapshot);
    auto on_protected_disk = [&](const std::string& key) {
        // The map lookup is exact, unlike same_letter, so a letter is normalised first and a
        // kernel name is used as it is. A volume missing from the map counts as not protected.
        const auto it =
            snapshot.volume_disks.find(is_drive_letter(key) ? normalise_drive_letter(key) : key);
        if (it == snapshot.volume_disks.end()) return false;
        // One protected extent is enough: a volume spanning disks 0 and 2 is left out when only
        // disk 0 is protected.
        for (std::int64_t d : it->second)
            if (guarded.covers(d)) return true;
        return false;
    };
    for (const VolumeRecord& v : snapshot.volumes) {
        const std::string letter = volume_key(v);
        if (!is_volume_key(letter)) continue;
        // Two separate reasons to drop a target: it is the system volume itself, or it shares a
        // protected disk with it. The second also works where the system's device name matches no
        // listed volume.
        if (exclude_system && (same_letter(letter, sys) || on_protected_disk(letter))) continue;
        if (exclude_system && v.InUse) continue;
        DiskSource s;
        s.display = volume_display(v);
        s.path = volume_path ? volume_path(letter) : windows_volume_path(letter);
        s.size = v.Size.value_or(0);
        s.kind = DriveKind::partition;
        // Despite its name, this entry holds the volume key, so on Linux it is a kernel name such
        // as "sdb2".
        s.extra = {{"letter", letter}};
        s.identity = volume_identity(v);
        out.push_back(std::move(s));
    }
    return out;
}

// One flag drives both exclusions. `system_drive` matters only for volumes; disks take their
// protection from the snapshot alone.
std::vector<DiskSource> sources(const InventorySnapshot& snapshot, DriveKind kind,
                                bool exclude_target, const std::optional<std::string>& system_drive,
                                const DiskPathFn& disk_path, const VolumePathFn& volume_path) {
    if (kind == DriveKind::disk) return disk_sources(snapshot, exclude_target, disk_path);
    return volume_sources(snapshot, exclude_target, system_drive, volume_path);
}

}  // namespace velmora
