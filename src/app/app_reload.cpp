// App: the background reload of the inventory (refresh, _load_worker, _apply).
#include <thread>

#include "app/app.h"
#include "app/ui_channel.h"
#include "inventory/queries.h"
#include "ui/screens/drive_picker.h"

namespace velmora {

void App::refresh(bool media) {
    // Reloads may overlap (a replug raises several events); each ends on its
    // own, and only the newest one started is applied.
    const std::uint64_t generation = ++reload_generation_;
    std::thread(&App::_load_worker, system, channel_, this, generation, media).detach();
}

void App::_load_worker(std::shared_ptr<System> sys, std::shared_ptr<UiChannel> channel, App* app,
                       std::uint64_t generation, bool media) {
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
    // A failed protection query leaves the drives unknown: closed, never open.
    SystemDrives fresh;
    try {
        fresh.protected_disks = sys->protected_disks();
    } catch (...) {
    }
    try {
        fresh.system_volume = sys->system_volume_letter();
    } catch (...) {
    }
    std::optional<std::map<int, std::string>> new_media;
    if (media) {
        try {
            new_media = sys->query_disk_media_types();
        } catch (...) {
            new_media.emplace();  // no warning is better than one for another disk
        }
    }
    channel->post([app, generation, d = std::move(new_disks), v = std::move(new_volumes),
                   fresh = std::move(fresh), m = std::move(new_media)]() mutable {
        // An older reload that ended late would bring back a drive that is gone.
        if (generation != app->reload_generation_) return;
        app->_apply(std::move(d), std::move(v), std::move(fresh), std::move(m));
    });
}

void App::_apply(std::vector<DiskRecord> new_disks, std::vector<VolumeRecord> new_volumes,
                 std::optional<SystemDrives> fresh,
                 std::optional<std::map<int, std::string>> new_media) {
    // Failed queries give empty lists, which replace the old ones all the
    // same; boot_disk stays as it is, and disk_media unless asked afresh. A
    // choice stays unless the fresh lists show that its drive is gone or
    // changed.
    const std::vector<std::string> offered_before = _offered_displays();
    disks = std::move(new_disks);
    volumes = std::move(new_volumes);
    if (fresh) {
        protected_set = std::move(fresh->protected_disks);
        system_volume = std::move(fresh->system_volume);
        boot_disk_guards_lists_ = false;
    }
    if (new_media) disk_media = std::move(*new_media);
    _drop_vanished_choices();
    if (screen == Screen::select || screen == Screen::wipe_select) {
        // A picker open on the old lists would offer what is gone.
        if (_offered_displays() != offered_before) {
            if (DrivePicker* picker = DrivePicker::open_on(*this)) picker->close();
        }
        _render();
    }
    emit inventory_applied();
}

}  // namespace velmora
