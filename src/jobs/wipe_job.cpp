// The wipe worker's main sequence, its error handlers and its clean-up.
#include "jobs/wipe_job.h"

#include <thread>
#include <utility>

#include "engines/wipe_methods.h"
#include "jobs/job_support.h"
#include "jobs/target_checks.h"

namespace velmora {

namespace {

class WipeWorker {
  public:
    WipeWorker(System& sys, const WipeJobInput& in, JobReporter& rep, EngineSlot<WipeEngine>& slot)
        : sys_(sys), in_(in), rep_(rep), slot_(slot) {}

    void run() {
        try {
            main_sequence();
        } catch (...) {
            log_quietly(rep_, job_error_line(std::current_exception()));
        }
        clean_up();
    }

  private:
    void log(const std::string& msg) { rep_.log(msg); }

    void main_sequence() {
        num_ = checked_disk_number(in_.target);
        if (!num_) {
            log("❌ Platte hat keine gültige Datenträgernummer — Abbruch, nichts wurde gelöscht.");
            return;
        }
        const std::string num_txt = std::to_string(*num_);
        if (const auto refused = disk_job_refusal(sys_, in_.target)) return log(*refused);
        // The engine writes the target's path; the check above looked at its number.
        if (in_.target.path != sys_.disk_device_path(*num_)) {
            log("❌ Gerätepfad der Platte passt nicht zu Disk " + num_txt + " — Abbruch.");
            return;
        }
        const WipeMethod* method = find_wipe_method(in_.method);
        if (!method) {
            log("❌ Unbekannte Löschmethode „" + in_.method + "“ — Abbruch.");
            return;
        }

        log("Nehme Platte (Disk " + num_txt + ") offline …");
        const DiskpartResult off = sys_.disk_offline(*num_);
        if (!off.ok) {
            log("❌ Konnte Platte nicht offline nehmen:\n" + off.out);
            return;
        }

        const std::uint64_t measured = sys_.get_size(in_.target.path);
        const std::uint64_t total = measured > 0 ? measured : in_.target.size;
        // Zero bytes to overwrite would end as a "completed" wipe that wrote nothing.
        if (total == 0) {
            log("❌ Größe der Platte unbekannt — Abbruch, nichts wurde gelöscht.");
            return;
        }

        auto engine =
            std::make_shared<WipeEngine>(in_.target.path, total, method->passes, in_.block);
        slot_.set(engine);
        ok_ = engine->run(
            [this](std::uint64_t done, std::uint64_t all, double speed, int pass_idx,
                   int n_passes) { rep_.wipe_progress(done, all, speed, pass_idx, n_passes); },
            [this](const std::string& msg) { rep_.log(msg); });
    }

    void clean_up() {
        if (num_) {
            const std::int64_t num = *num_;
            log_quietly(rep_, "Nehme Platte (Disk " + std::to_string(num) + ") wieder online …");
            cleanup_step([&] { sys_.disk_online(num); });
        }
        if (ok_) cleanup_step([&] { rep_.wipe_succeeded(); });
    }

    System& sys_;
    const WipeJobInput& in_;
    JobReporter& rep_;
    EngineSlot<WipeEngine>& slot_;
    std::optional<std::int64_t> num_;
    bool ok_ = false;
};

}  // namespace

void run_wipe_job(System& sys, const WipeJobInput& in, JobReporter& reporter,
                  EngineSlot<WipeEngine>& wipe_active_job) {
    WipeWorker(sys, in, reporter, wipe_active_job).run();
}

void start_wipe_job(std::shared_ptr<System> sys, WipeJobInput in,
                    std::shared_ptr<JobReporter> reporter,
                    std::shared_ptr<EngineSlot<WipeEngine>> wipe_active_job) {
    // Running before the thread exists, so the window never sees a gap.
    wipe_active_job->set_worker_running(true);
    std::thread([sys = std::move(sys), in = std::move(in), reporter = std::move(reporter),
                 slot = std::move(wipe_active_job)] {
        run_wipe_job(*sys, in, *reporter, *slot);
        slot->set_worker_running(false);
    }).detach();
}

}  // namespace velmora
