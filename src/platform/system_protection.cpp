// The System's default answers (protection, disk state, names and steps) and
// its device-change listener.
#include "inventory/source_lists.h"
#include "os/script_values.h"
#include "platform/system.h"

namespace velmora {

std::string System::disk_label(std::int64_t number) {
    return "Disk " + std::to_string(number);
}

std::string System::volume_label(const std::string& key) {
    return volume_key_text(key);
}

void System::partition_table_changed(std::int64_t, const LogCallback&) {}

// Passes on the one source a plain System has, the boot disk number, which is -1 when unknown. An
// exception ends in a default-constructed result.
ProtectedDisks System::protected_disks() {
    try {
        return union_protected_disks(get_boot_disk_number(), {}, std::nullopt);
    } catch (...) {
        return {};
    }
}

// A system_drive() that throws or holds no single letter gives nothing, which callers must read as
// a ban on writing to any volume.
std::optional<std::string> System::system_volume_letter() {
    try {
        const std::string l = normalise_drive_letter(system_drive());
        if (is_drive_letter(l)) return l;
    } catch (...) {
    }
    return std::nullopt;
}

void System::delete_leftover_snapshots(const LogCallback&) {}

std::optional<DiskState> System::query_disk_state(std::int64_t) {
    return std::nullopt;
}

std::optional<bool> System::removable_media(std::int64_t) {
    return std::nullopt;
}

std::optional<std::set<std::int64_t>> System::volume_disks(const std::string&) {
    return std::nullopt;
}

std::optional<VolumeBitmap> System::volume_bitmap(Device&) {
    return std::nullopt;
}

std::optional<std::vector<VolumeExtent>> System::volume_extents(const std::string&) {
    return std::nullopt;
}

std::map<std::string, std::set<std::int64_t>> query_volume_disks(
    System& sys, const std::vector<VolumeRecord>& volumes) {
    std::map<std::string, std::set<std::int64_t>> out;
    for (const VolumeRecord& v : volumes) {
        // A volume without a key could not be looked up in the result, so it is skipped.
        const std::string key = volume_key(v);
        if (key.empty()) continue;
        // The try sits inside the loop so that one failing volume costs only its own entry. A
        // missing entry means unknown, whereas an empty set that was returned is stored as an
        // answer.
        try {
            if (auto disks = sys.volume_disks(key)) out[key] = std::move(*disks);
        } catch (...) {
        }
    }
    return out;
}

void System::set_device_change_listener(std::function<void()> listener) {
    std::lock_guard lock(listener_mu_);
    listener_ = std::move(listener);
}

void System::notify_device_change() {
    // The listener is copied under the lock and called outside it, so a slow one does not block
    // set_device_change_listener. The price is that a listener replaced meanwhile may still run
    // once from this copy, so what it captured must outlive that call.
    std::function<void()> l;
    {
        std::lock_guard lock(listener_mu_);
        l = listener_;
    }
    if (l) {
        try {
            l();
        } catch (...) {
            // A failing listener must not break the change that called it.
        }
    }
}

}  // namespace velmora
