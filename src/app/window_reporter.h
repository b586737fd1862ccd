// WindowReporter: the JobReporter of the window. Every report of a running
// job becomes one closure posted to the UI thread, which updates whatever
// progress screen is shown when it runs; after the window is gone, reports
// are dropped. Log lines are all shown, in order; a progress report that is
// still waiting to be shown when a newer one comes is replaced by it, so a
// job that reports faster than the window can redraw never piles up work.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "jobs/job_reporter.h"
#include "jobs/progress_text.h"

namespace velmora {

class App;
class UiChannel;

class WindowReporter final : public JobReporter {
  public:
    enum class Job { clone, wipe };

    // `app` is dereferenced only inside the posted closures, on the UI
    // thread, which the channel runs only while the window lives.
    WindowReporter(std::shared_ptr<UiChannel> channel, App* app, Job job);

    void log(const std::string& msg) override;
    void clone_progress(std::uint64_t done, std::uint64_t total, double speed) override;
    void wipe_progress(std::uint64_t done, std::uint64_t total, double speed, int pass_idx,
                       int n_passes) override;
    void clone_succeeded() override;
    void wipe_succeeded() override;
    void job_finished(const JobOutcome& outcome) override;

  private:
    // The newest progress report not yet shown; a closure is queued for it.
    struct Pending {
        std::mutex mu;
        std::optional<CloneProgressView> clone;
        std::optional<WipeProgressView> wipe;
    };

    const std::shared_ptr<UiChannel> channel_;
    App* const app_;
    const Job job_;
    const std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
};

}  // namespace velmora
