// The drive lists of `velmora-cli list`, one tab-separated line per drive.
#include "tools/drive_listing.h"

#include "inventory/queries.h"
#include "inventory/source_lists.h"

namespace velmora {

namespace {

std::string field(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string list_drives(System& sys) {
    InventorySnapshot snap;
    snap.boot_disk = sys.get_boot_disk_number();
    snap.disks = disk_records(sys.query_disks());
    snap.volumes = sys.query_volumes();
    snap.disk_media = sys.query_disk_media_types();
    snap.protected_disks = sys.protected_disks();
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
    emit("clone-sources-disk", sources(snap, "disk", false, system_drive, disk_path, volume_path));
    emit("clone-targets-disk", sources(snap, "disk", true, system_drive, disk_path, volume_path));
    emit("clone-sources-partition",
         sources(snap, "partition", false, system_drive, disk_path, volume_path));
    emit("clone-targets-partition",
         sources(snap, "partition", true, system_drive, disk_path, volume_path));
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
