// Source lists and display texts of the wizard's drives.
#include "inventory/source_lists.h"

#include "inventory/fmt_size.h"

namespace velmora {
namespace {

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string volume_label(const VolumeRecord& v) {
    if (v.FileSystemLabel && !v.FileSystemLabel->empty()) return *v.FileSystemLabel;
    return v.FileSystemType.value_or("");
}

}  // namespace

bool same_letter(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

std::string system_letter(const std::optional<std::string>& system_drive) {
    std::string s = (system_drive && !system_drive->empty()) ? *system_drive : "C:";
    while (!s.empty() && s.back() == ':') s.pop_back();
    return s;
}

std::string disk_display(const DiskRecord& disk) {
    return "Disk " + (disk.Number ? std::to_string(*disk.Number) : std::string("?")) + " — " +
           disk.FriendlyName.value_or("?") + " (" + fmt_size(disk.Size) + ", " +
           disk.BusType.value_or("") + ")";
}

std::string volume_display(const VolumeRecord& volume) {
    return volume.DriveLetter.value_or("") + ":  " + volume_label(volume) + "  (" +
           fmt_size(volume.Size) + ")";
}

std::vector<DiskSource> disk_sources(const InventorySnapshot& snapshot, bool exclude_boot,
                                     const DiskPathFn& disk_path) {
    std::vector<DiskSource> out;
    for (const DiskRecord& d : snapshot.disks) {
        if (!d.Number) continue;
        if (exclude_boot && *d.Number == snapshot.boot_disk) continue;
        DiskSource s;
        s.display = disk_display(d);
        s.path = disk_path ? disk_path(*d.Number) : windows_disk_path(*d.Number);
        s.size = d.Size.value_or(0);
        s.kind = "disk";
        s.extra = {{"number", *d.Number}, {"name", d.FriendlyName.value_or("?")}};
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<DiskSource> volume_sources(const InventorySnapshot& snapshot, bool exclude_system,
                                       const std::optional<std::string>& system_drive,
                                       const VolumePathFn& volume_path) {
    const std::string sys = system_letter(system_drive);
    std::vector<DiskSource> out;
    for (const VolumeRecord& v : snapshot.volumes) {
        if (!v.DriveLetter || v.DriveLetter->empty()) continue;
        const std::string& letter = *v.DriveLetter;
        if (exclude_system && same_letter(letter, sys)) continue;
        DiskSource s;
        s.display = volume_display(v);
        s.path = volume_path ? volume_path(letter) : windows_volume_path(letter);
        s.size = v.Size.value_or(0);
        s.kind = "partition";
        s.extra = {{"letter", letter}};
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<DiskSource> sources(const InventorySnapshot& snapshot, const std::string& mode,
                                bool exclude_target, const std::optional<std::string>& system_drive,
                                const DiskPathFn& disk_path, const VolumePathFn& volume_path) {
    if (mode == "disk") return disk_sources(snapshot, exclude_target, disk_path);
    return volume_sources(snapshot, exclude_target, system_drive, volume_path);
}

}  // namespace velmora
