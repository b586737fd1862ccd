// App: the drive lists, built anew from the inventory snapshot on every call.
#include "app/app.h"

#include "inventory/drive_names.h"
#include "inventory/source_lists.h"

namespace velmora {

// ---------------------------------------------------------------- drive lists

InventorySnapshot App::snapshot() const {
    // boot_disk is handed on only while boot_disk_guards_lists_ is set, otherwise -1. _apply
    // clears the flag once a reload has delivered the protected disks, and from then on
    // protected_set does the guarding.
    return InventorySnapshot{disks,      volumes,       boot_disk_guards_lists_ ? boot_disk : -1,
                             disk_media, protected_set, volume_disk_map};
}

std::vector<DiskSource> App::disk_sources(bool exclude_boot) const {
    // The lambda holds a plain pointer; the `system` member keeps the object alive during the
    // call.
    System* sys = system.get();
    return velmora::disk_sources(snapshot(), exclude_boot,
                                 [sys](std::int64_t n) { return sys->disk_device_path(n); });
}

std::vector<DiskSource> App::volume_sources(bool exclude_system) const {
    System* sys = system.get();
    return velmora::volume_sources(
        snapshot(), exclude_system, system_volume,
        [sys](const std::string& letter) { return sys->volume_device_path(letter); });
}

std::vector<DiskSource> App::sources(bool exclude_target) const {
    // The one flag means the boot disk in disk mode and the system volume in partition mode.
    return mode == CloneMode::disk ? disk_sources(exclude_target) : volume_sources(exclude_target);
}

std::string App::_confirm_name() const {
    // Empty without a target; _confirm_and_start returns before comparing in that case.
    return dst ? confirm_name(*dst) : std::string();
}

std::string App::_confirm_wipe_name() const {
    return wipe_target ? confirm_wipe_name(*wipe_target) : std::string();
}

}  // namespace velmora
