// WindowReporter: job reports posted to the progress screens.
#include "app/window_reporter.h"

#include "app/app.h"
#include "app/ui_channel.h"
#include "jobs/progress_text.h"

namespace velmora {

WindowReporter::WindowReporter(std::shared_ptr<UiChannel> channel, App* app, Job job)
    : channel_(std::move(channel)), app_(app), job_(job) {}

void WindowReporter::log(const std::string& msg) {
    // Stamped now, on the reporting thread, not when the UI gets to it.
    std::string line = log_line(msg, local_time_now());
    App* app = app_;
    const bool wipe = job_ == Job::wipe;
    channel_->post([app, wipe, line = std::move(line)] {
        app->_show_log(wipe ? AppMode::wipe : AppMode::clone, line);
    });
}

void WindowReporter::clone_progress(std::uint64_t done, std::uint64_t total, double speed) {
    post_clone(clone_progress_view(done, total, speed));
}

void WindowReporter::post_clone(CloneProgressView view) {
    {
        std::lock_guard<std::mutex> lock(pending_->mu);
        const bool queued = pending_->clone.has_value();
        pending_->clone = std::move(view);
        if (queued) return;  // the closure already queued shows this one
    }
    App* app = app_;
    channel_->post([app, pending = pending_] {
        std::optional<CloneProgressView> latest;
        {
            std::lock_guard<std::mutex> lock(pending->mu);
            latest.swap(pending->clone);
        }
        if (latest) app->_show_clone_progress(*latest);
    });
}

void WindowReporter::wipe_progress(std::uint64_t done, std::uint64_t total, double speed,
                                   int pass_idx, int n_passes) {
    post_wipe(wipe_progress_view(done, total, speed, pass_idx, n_passes));
}

void WindowReporter::post_wipe(WipeProgressView view) {
    {
        std::lock_guard<std::mutex> lock(pending_->mu);
        const bool queued = pending_->wipe.has_value();
        pending_->wipe = std::move(view);
        if (queued) return;
    }
    App* app = app_;
    channel_->post([app, pending = pending_] {
        std::optional<WipeProgressView> latest;
        {
            std::lock_guard<std::mutex> lock(pending->mu);
            latest.swap(pending->wipe);
        }
        if (latest) app->_show_wipe_progress(*latest);
    });
}

void WindowReporter::verify_started(const std::string& label) {
    std::lock_guard<std::mutex> lock(pending_->mu);
    pending_->verify_label = label;
}

// The read-back as its own phase: the ring counts its bytes, under the
// phase's label, with its own speed and time left.
void WindowReporter::verify_progress(std::uint64_t done, std::uint64_t total, double speed) {
    std::string label;
    {
        std::lock_guard<std::mutex> lock(pending_->mu);
        label = pending_->verify_label;
    }
    if (job_ == Job::clone) {
        CloneProgressView view = clone_progress_view(done, total, speed);
        view.ring_line2 = label;
        view.reading = true;
        post_clone(std::move(view));
        return;
    }
    WipeProgressView view;
    view.ring_fraction = progress_fraction(done, total);
    view.ring_line1 = percent_text(view.ring_fraction);
    view.ring_line2 = label;
    view.stat_pass = "Prüfung";
    view.stat_speed = speed_text(speed);
    view.stat_eta = eta_text(done, total, speed);
    view.reading = true;
    post_wipe(std::move(view));
}

// The result screen waits for job_finished, which follows at once: only the
// outcome tells a clean end from one with a warning, and a screen built
// before it could show the all-clear for a moment.
void WindowReporter::clone_succeeded() {}

void WindowReporter::wipe_succeeded() {}

void WindowReporter::job_finished(const JobOutcome& outcome) {
    App* app = app_;
    const AppMode job = job_ == Job::wipe ? AppMode::wipe : AppMode::clone;
    channel_->post([app, job, outcome] { app->_job_finished(job, outcome); });
}

}  // namespace velmora
