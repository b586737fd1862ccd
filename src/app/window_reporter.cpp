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
    CloneProgressView view = clone_progress_view(done, total, speed);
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
    WipeProgressView view = wipe_progress_view(done, total, speed, pass_idx, n_passes);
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

void WindowReporter::clone_succeeded() {
    App* app = app_;
    channel_->post([app] { app->_to_done(); });
}

void WindowReporter::wipe_succeeded() {
    App* app = app_;
    channel_->post([app] { app->_to_wipe_done(); });
}

void WindowReporter::job_finished(const JobOutcome& outcome) {
    App* app = app_;
    const AppMode job = job_ == Job::wipe ? AppMode::wipe : AppMode::clone;
    channel_->post([app, job, outcome] { app->_job_finished(job, outcome); });
}

}  // namespace velmora
