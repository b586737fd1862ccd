// App: drives attached and removed while the window is open. The System's
// change event (any thread) and Windows' WM_DEVICECHANGE reload the lists;
// a chosen drive that is gone or changed is deselected with a notice.
#include <QByteArray>
#include <QShowEvent>
#include <QTimer>

#include "app/app.h"
#include "app/ui_channel.h"
#include "inventory/drive_names.h"
#include "inventory/protected_disks.h"
#include "jobs/target_checks.h"
#include "platform/drive_change_messages.h"

namespace velmora {
namespace {

// One plug raises several events (the disk, each of its volumes); one reload
// after the last of them is enough.
constexpr int SETTLE_MS = 400;

std::vector<std::string> displays(const std::vector<DiskSource>& drives) {
    std::vector<std::string> out;
    out.reserve(drives.size());
    for (const DiskSource& d : drives) out.push_back(d.display);
    return out;
}

void join_sentence(std::string& text, const std::string& sentence) {
    if (sentence.empty()) return;
    if (!text.empty()) text += " ";
    text += sentence;
}

}  // namespace

void App::_watch_device_changes() {
    device_change_timer_ = new QTimer(this);
    device_change_timer_->setSingleShot(true);
    device_change_timer_->setInterval(SETTLE_MS);
    connect(device_change_timer_, &QTimer::timeout, this, [this] {
        // A job's own steps (offline, online, dismount, shadow copies) raise
        // such events, and the drive queries of a reload could mount the
        // dismounted target again: the reload waits for the job's end.
        if (_job_in_progress()) {
            reload_after_job_ = true;
            return;
        }
        refresh(/*media=*/true);
    });
    // The closure posted runs only while the window lives (the channel is
    // closed in its destructor).
    system->set_device_change_listener(
        [channel = channel_, this] { channel->post([this] { _device_changed(); }); });
}

void App::_device_changed() {
    device_change_timer_->start();  // a start while it runs begins the wait anew
}

bool App::_job_in_progress() const {
    return active_job->worker_running() || wipe_active_job->worker_running();
}

void App::_reload_if_deferred() {
    if (!reload_after_job_) return;
    reload_after_job_ = false;
    device_change_timer_->start();
}

bool App::nativeEvent(const QByteArray& event_type, void* message, qintptr* result) {
    if (event_type == "windows_generic_MSG" && is_drive_change_message(message)) {
        _device_changed();
    }
    return QMainWindow::nativeEvent(event_type, message, result);
}

void App::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
#ifdef _WIN32
    // Volumes are announced to every window; disks without one only on request.
    if (!drive_changes_) {
        drive_changes_ =
            std::make_unique<DriveChangeRegistration>(reinterpret_cast<void*>(winId()));
    }
#endif
}

std::vector<std::string> App::_offered_displays() const {
    if (app_mode == AppMode::clone) {
        std::vector<std::string> out = displays(sources());
        const std::vector<std::string> targets = displays(sources(/*exclude_target=*/true));
        out.push_back("");  // keeps a drive moved between the lists apart
        out.insert(out.end(), targets.begin(), targets.end());
        return out;
    }
    if (app_mode == AppMode::wipe) return displays(disk_sources(/*exclude_boot=*/true));
    return {};
}

bool App::_drop_vanished_choices() {
    std::string notice;
    // The sentence that already says why no target is offered covers a
    // target that is dropped for that reason alone.
    // True when it dropped the choice.
    const auto drop = [&](std::optional<DiskSource>& choice, const std::vector<DiskSource>& offered,
                          const std::vector<DiskSource>& all, bool targets_closed) {
        if (!choice || listed_unchanged(*choice, offered)) return false;
        if (!(targets_closed && listed_unchanged(*choice, all)))
            join_sentence(notice, chosen_drive_vanished_message(short_name(choice->display)));
        choice.reset();
        return true;
    };
    bool dropped = false;
    if (app_mode == AppMode::clone && (screen == Screen::select || screen == Screen::confirm)) {
        // An empty reply proves nothing (the query may have failed), and the
        // job checks its drives afresh before it writes.
        const bool replied = mode == CloneMode::disk ? !disks.empty() : !volumes.empty();
        if (replied) {
            const std::vector<DiskSource> all = sources();
            dropped = drop(src, all, all, false);
            dropped = drop(dst, sources(/*exclude_target=*/true), all,
                           !_no_targets_reason(false).empty()) ||
                      dropped;
            if (dropped && screen == Screen::confirm) screen = Screen::select;
        }
    }
    if (app_mode == AppMode::wipe &&
        (screen == Screen::wipe_select || screen == Screen::wipe_confirm) && !disks.empty()) {
        dropped = drop(wipe_target, disk_sources(/*exclude_boot=*/true), disk_sources(),
                       !_no_targets_reason(true).empty());
        if (dropped && screen == Screen::wipe_confirm) screen = Screen::wipe_select;
    }
    if (dropped) selection_notice = notice;
    return dropped;
}

std::string App::_no_targets_reason(bool wipe) const {
    const std::string os = system->os_name();
    if (wipe || mode == CloneMode::disk)
        return list_protection(snapshot()).known ? std::string() : no_disk_targets_message(os);
    return system_volume ? std::string() : no_volume_targets_message(os);
}

std::string App::_select_notice(bool wipe) const {
    std::string text = selection_notice;
    const std::string closed = _no_targets_reason(wipe);
    join_sentence(text, closed);
    // Drives that something holds are left out; say which and why.
    if (closed.empty())
        join_sentence(text, busy_targets_message(snapshot(), wipe || mode == CloneMode::disk));
    return text;
}

}  // namespace velmora
