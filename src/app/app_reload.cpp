// App: the background reload of the inventory (refresh, _load_worker, _apply).
#include <thread>

#include "app/app.h"
#include "app/ui_channel.h"
#include "inventory/queries.h"

namespace velmora {

void App::refresh() {
    // Nothing stops a second reload while one runs; each ends on its own.
    std::thread(&App::_load_worker, system, channel_, this).detach();
}

void App::_load_worker(std::shared_ptr<System> sys, std::shared_ptr<UiChannel> channel, App* app) {
    // Runs on the reload thread: it touches no App field. `app` is only
    // dereferenced by the posted closure, on the UI thread, while it lives.
    // The queries never fail outward by contract; an exception escaping this
    // thread would end the whole program, so one is taken as an empty reply.
    std::vector<DiskRecord> new_disks;
    std::vector<VolumeRecord> new_volumes;
    try {
        new_disks = disk_records(sys->query_disks());
    } catch (...) {
    }
    try {
        new_volumes = sys->query_volumes();
    } catch (...) {
    }
    // A failed protection query leaves the set unknown: closed, never open.
    ProtectedDisks protection;
    try {
        protection = sys->protected_disks();
    } catch (...) {
    }
    channel->post([app, d = std::move(new_disks), v = std::move(new_volumes),
                   protection]() mutable { app->_apply(std::move(d), std::move(v), protection); });
}

void App::_apply(std::vector<DiskRecord> new_disks, std::vector<VolumeRecord> new_volumes,
                 std::optional<ProtectedDisks> new_protection) {
    // Failed queries give empty lists, which replace the old ones all the
    // same; boot_disk, disk_media and the choices stay as they are.
    disks = std::move(new_disks);
    volumes = std::move(new_volumes);
    if (new_protection) protected_set = std::move(*new_protection);
    if (screen == Screen::select || screen == Screen::wipe_select) _render();
    emit inventory_applied();
}

}  // namespace velmora
