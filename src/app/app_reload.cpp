// App: the background reload of the inventory (refresh, _load_worker, _apply).
#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <thread>

#include "app/app.h"
#include "app/ui_channel.h"
#include "inventory/queries.h"
#include "ui/screens/drive_picker.h"

namespace velmora {
namespace {

// What names a focusable widget across a rebuild of its screen: the object
// name the screen gave it, else its text or accessible name, with its class.
QString focus_key(const QWidget* w) {
    if (w == nullptr) return {};
    const QString cls = QString::fromUtf8(w->metaObject()->className()) + "|";
    const QString name = w->objectName();
    if (!name.isEmpty() && !name.startsWith(QLatin1String("velmora_w"))) return cls + name;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return cls + "text:" + b->text();
    return cls + "name:" + w->accessibleName();
}

// The widget in `root` (a screen) that takes the focus and has `key`, or null.
QWidget* find_focus_key(QWidget* root, const QString& key) {
    if (root == nullptr || key.isEmpty()) return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A screen just built shows once the queue has run: visible within it is enough.
        if (w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            focus_key(w) == key)
            return w;
    }
    return nullptr;
}

}  // namespace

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
    fresh.volume_disks = query_volume_disks(*sys, new_volumes);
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
        volume_disk_map = std::move(fresh->volume_disks);
        boot_disk_guards_lists_ = false;
    }
    if (new_media) disk_media = std::move(*new_media);
    _drop_vanished_choices();
    if (screen == Screen::select || screen == Screen::wipe_select) {
        // A picker open on the old lists would offer what is gone.
        if (_offered_displays() != offered_before) {
            if (DrivePicker* picker = DrivePicker::open_on(*this)) picker->close();
        }
        // The screen is built anew; the keyboard focus stays where it was
        // (on the same control of the new screen, while it is there), and
        // a picker still open goes back to the same tile when it closes.
        QPointer<QWidget> focused = QApplication::focusWidget();
        const bool on_stage = focused && stage->isAncestorOf(focused);
        const QString key = on_stage ? focus_key(focused) : QString();
        DrivePicker* picker = DrivePicker::open_on(*this);
        const QString picker_key = picker ? focus_key(picker->return_focus()) : QString();
        _render();
        if (QWidget* again = find_focus_key(current_screen(), key)) {
            again->setFocus(Qt::OtherFocusReason);
        } else if (focused && !on_stage && focused->window() == this) {
            focused->setFocus(Qt::OtherFocusReason);
        }
        if (picker) picker->set_return_focus(find_focus_key(current_screen(), picker_key));
    }
    emit inventory_applied();
}

}  // namespace velmora
