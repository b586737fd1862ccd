// App: starting and cancelling the clone and wipe jobs, and their reports.
#include "app/app.h"
#include "app/window_reporter.h"
#include "jobs/clone_job.h"
#include "jobs/wipe_job.h"

namespace velmora {

void App::_start_clone() {
    if (!src || !dst) return;
    _run_t0 = Clock::now();
    // The worker gets copies of its inputs, so nothing it reads can change.
    start_clone_job(system, CloneJobInput{mode, *src, *dst},
                    std::make_shared<WindowReporter>(channel_, this, WindowReporter::Job::clone),
                    active_job, _done_total);
}

void App::_cancel_clone() {
    active_job->cancel();
}

void App::_start_wipe() {
    if (!wipe_target) return;
    _wipe_run_t0 = Clock::now();
    start_wipe_job(system, WipeJobInput{*wipe_target, wipe_method},
                   std::make_shared<WindowReporter>(channel_, this, WindowReporter::Job::wipe),
                   wipe_active_job);
}

void App::_cancel_wipe() {
    wipe_active_job->cancel();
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

}  // namespace velmora
