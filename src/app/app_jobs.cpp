// App: starting and cancelling the clone and wipe jobs, and their reports.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <algorithm>

#include "app/app.h"
#include "app/window_reporter.h"
#include "jobs/clone_job.h"
#include "jobs/wipe_job.h"
#include "platform/sim/simulated_system.h"
#include "platform/taskbar_progress.h"
#include "ui/report/report_files.h"
#include "ui/screens/clone_progress_screen.h"
#include "ui/screens/wipe_progress_screen.h"

namespace velmora {

void App::_start_clone() {
    if (!src || !dst) return;
    _run_t0 = Clock::now();
    clone_outcome.reset();
    _start_taskbar();
    // The worker gets copies of its inputs, so nothing it reads can change.
    _clone_input =
        CloneJobInput{mode == CloneMode::disk ? DriveKind::disk : DriveKind::partition, *src, *dst};
    _clone_input->new_disk_ids = mode == CloneMode::disk && new_disk_ids;
    _clone_input->verify = clone_verify_started_ = clone_verify;
    _clone_input->used_only = clone_used_only;
    _clone_input->unreadable_folder = _unreadable_folder();
    _wipe_input.reset();
    start_clone_job(system, *_clone_input,
                    std::make_shared<WindowReporter>(channel_, this, WindowReporter::Job::clone),
                    active_job, _done_total);
}

std::string App::_unreadable_folder() const {
    if (const auto* sim = dynamic_cast<const SimulatedSystem*>(system.get())) return sim->folder();
    // The reports folder need not exist yet: its parent by name.
    const QFileInfo reports(QDir::fromNativeSeparators(QString::fromStdString(reports_folder())));
    return QDir::toNativeSeparators(reports.path()).toStdString();
}

void App::_cancel_clone() {
    // Before the engine exists a cancel reaches nothing, and the screen says so.
    if (!active_job->cancel()) return;
    if (auto* s = shown<CloneProgressScreen>()) s->show_cancelling();
}

void App::_start_wipe() {
    if (!wipe_target) return;
    _wipe_run_t0 = Clock::now();
    _start_taskbar();
    _wipe_input = WipeJobInput{*wipe_target, wipe_method};
    wipe_verify_started_ = wipe_verify;
    _wipe_input->verify = wipe_verify ? VerifyPasses::last : VerifyPasses::none;
    _clone_input.reset();
    start_wipe_job(system, *_wipe_input,
                   std::make_shared<WindowReporter>(channel_, this, WindowReporter::Job::wipe),
                   wipe_active_job);
}

void App::_cancel_wipe() {
    if (!wipe_active_job->cancel()) return;
    if (auto* s = shown<WipeProgressScreen>()) s->show_cancelling();
}

void App::_log(const std::string& msg) {
    WindowReporter(channel_, this, WindowReporter::Job::clone).log(msg);
}

void App::_progress(std::uint64_t done, std::uint64_t total, double speed) {
    WindowReporter(channel_, this, WindowReporter::Job::clone).clone_progress(done, total, speed);
}

void App::_wipe_log(const std::string& msg) {
    WindowReporter(channel_, this, WindowReporter::Job::wipe).log(msg);
}

void App::_wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                         int n_passes) {
    WindowReporter(channel_, this, WindowReporter::Job::wipe)
        .wipe_progress(done, total, speed, pass_idx, n_passes);
}

namespace {

// One frame at 60 Hz: no display shows progress faster than this.
constexpr int FRAME_MS = 16;

}  // namespace

void App::_show_log(AppMode job, const std::string& line) {
    const QString text = QString::fromStdString(line);
    if (job == AppMode::clone) {
        if (auto* s = shown<CloneProgressScreen>()) s->append_log(text);
    } else if (auto* s = shown<WipeProgressScreen>()) {
        s->append_log(text);
    }
}

// The first report after a quiet frame is drawn at once; later ones wait for
// the end of the frame, where only the newest is drawn.
void App::_schedule_progress() {
    if (frame_timer_->isActive()) return;
    const qint64 since = last_draw_.isValid() ? last_draw_.elapsed() : FRAME_MS;
    if (since >= FRAME_MS) {
        _flush_progress();
    } else {
        frame_timer_->start(static_cast<int>(FRAME_MS - since));
    }
}

// The taskbar shows the ring's fraction, in steps of 1/10000.
static void taskbar_running(TaskbarProgress* taskbar, double fraction) {
    if (!taskbar) return;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    taskbar->running(static_cast<std::uint64_t>(clamped * 10000.0 + 0.5), 10000);
}

void App::_show_clone_progress(const CloneProgressView& view) {
    taskbar_running(taskbar_.get(), view.ring_fraction);
    pending_clone_ = view;
    _schedule_progress();
}

void App::_show_wipe_progress(const WipeProgressView& view) {
    taskbar_running(taskbar_.get(), view.ring_fraction);
    pending_wipe_ = view;
    _schedule_progress();
}

void App::_flush_progress() {
    last_draw_.start();
    if (pending_clone_) {
        if (auto* s = shown<CloneProgressScreen>()) s->show_progress(*pending_clone_);
        shown_clone_ = std::move(pending_clone_);
        pending_clone_.reset();
    }
    if (pending_wipe_) {
        if (auto* s = shown<WipeProgressScreen>()) s->show_progress(*pending_wipe_);
        shown_wipe_ = std::move(pending_wipe_);
        pending_wipe_.reset();
    }
}

}  // namespace velmora
