// The drive lists of `velmora-cli list`, one tab-separated line per drive.
#include "tools/drive_listing.h"

#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "platform/inventory_snapshot.h"

namespace velmora {

namespace {

// One field of a line: TAB and newline would break the line's shape, and any
// other control character (C0, DEL, and the C1 ones as UTF-8 writes them)
// could drive the terminal that shows the list. They all come out escaped.
std::string field(const std::string& s) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u == '\t') {
            out += "\\t";
        } else if (u == '\n') {
            out += "\\n";
        } else if (u == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7f) {
            out += std::string("\\x") + hex[u >> 4] + hex[u & 0xf];
        } else if (u == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            const auto c1 = static_cast<unsigned char>(s[++i]);
            out += std::string("\\u00") + hex[c1 >> 4] + hex[c1 & 0xf];
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string list_drives(System& sys) {
    const InventorySnapshot snap = read_inventory_snapshot(sys);
    const std::optional<std::string> system_drive = sys.system_volume_letter();
    const DiskPathFn disk_path = [&](std::int64_t n) { return sys.disk_device_path(n); };
    const VolumePathFn volume_path = [&](const std::string& l) {
        return sys.volume_device_path(l);
    };

    std::string out;
    auto emit = [&](const char* list, const std::vector<DiskSource>& drives) {
        for (const auto& d : drives)
            out += std::string(list) + "\t" + field(d.display) + "\t" + field(d.path) + "\t" +
                   std::to_string(d.size) + "\n";
    };
    emit("clone-sources-disk",
         sources(snap, DriveKind::disk, false, system_drive, disk_path, volume_path));
    emit("clone-targets-disk",
         sources(snap, DriveKind::disk, true, system_drive, disk_path, volume_path));
    emit("clone-sources-partition",
         sources(snap, DriveKind::partition, false, system_drive, disk_path, volume_path));
    emit("clone-targets-partition",
         sources(snap, DriveKind::partition, true, system_drive, disk_path, volume_path));
    emit("wipe-targets", disk_sources(snap, true, disk_path));
    out += "boot-disk " + std::to_string(snap.boot_disk) + "\n";
    for (const auto& [n, type] : snap.disk_media)
        out += "media " + std::to_string(n) + " " + field(type) + "\n";
    // Why a listed drive is missing from the target lists, when something holds it.
    for (const DiskRecord& d : snap.disks)
        if (d.InUse) out += "in-use\t" + field(disk_display(d)) + "\t" + field(*d.InUse) + "\n";
    for (const VolumeRecord& v : snap.volumes)
        if (v.InUse) out += "in-use\t" + field(volume_display(v)) + "\t" + field(*v.InUse) + "\n";
    return out;
}

}  // namespace velmora
