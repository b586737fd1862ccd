// The System's default answers (protection, disk state) and its
// device-change listener.
#include "os/script_values.h"
#include "platform/system.h"

namespace velmora {

ProtectedDisks System::protected_disks() {
    try {
        return union_protected_disks(get_boot_disk_number(), {}, std::nullopt);
    } catch (...) {
        return {};
    }
}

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

std::optional<std::set<std::int64_t>> System::volume_disks(const std::string&) {
    return std::nullopt;
}

void System::set_device_change_listener(std::function<void()> listener) {
    std::lock_guard lock(listener_mu_);
    listener_ = std::move(listener);
}

void System::notify_device_change() {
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
