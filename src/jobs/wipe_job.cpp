// The wipe worker's main sequence, its error handlers and its clean-up.
#include "jobs/wipe_job.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engines/wipe_methods.h"
#include "jobs/disk_hold.h"
#include "jobs/job_support.h"
#include "jobs/target_checks.h"
#include "os/log_marks.h"

namespace velmora {

namespace {

class WipeWorker {
  public:
    WipeWorker(System& sys, const WipeJobInput& in, JobReporter& rep, EngineSlot<WipeEngine>& slot)
        : sys_(sys), in_(in), rep_(rep), slot_(slot), t0_(std::chrono::steady_clock::now()) {}

    void run() {
        // Held until the job has given back the disk, so the computer never
        // sleeps with it offline.
        awake_ = sys_.keep_awake("Velmora löscht eine Platte");
        try {
            main_sequence();
        } catch (...) {
            log_quietly_(job_error_line(std::current_exception()));
        }
        clean_up();
    }

  private:
    void log(const std::string& msg) {
        if (is_problem_line(msg)) outcome_.problems.push_back(msg);
        rep_.log(msg);
    }
    void log_quietly_(const std::string& msg) {
        if (is_problem_line(msg)) outcome_.problems.push_back(msg);
        log_quietly(rep_, msg);
    }

    void main_sequence() {
        num_ = checked_disk_number(in_.target);
        if (!num_) {
            log("❌ Platte hat keine gültige Datenträgernummer — Abbruch, nichts wurde gelöscht.");
            return;
        }
        const std::string num_txt = sys_.disk_label(*num_);
        if (const auto refused = disk_job_refusal(sys_, in_.target)) return log(*refused);
        // The checks above looked at the disk's number; its path must name the same disk.
        if (in_.target.path != sys_.disk_device_path(*num_)) {
            log("❌ Gerätepfad der Platte passt nicht zu " + num_txt + " — Abbruch.");
            return;
        }
        const WipeMethod* method = find_wipe_method(in_.method);
        if (!method) {
            log("❌ Unbekannte Löschmethode „" + in_.method + "“ — Abbruch.");
            return;
        }
        // Held by another job: the disk and its clean-up are that job's.
        if (!claim_job_drives(sys_, {&in_.target}, claims_,
                              [this](const std::string& m) { log(m); }))
            return num_.reset();

        // A cancel that came before the job began its work: nothing is overwritten yet.
        if (slot_.cancel_requested()) {
            cancelled_ = true;
            log("Abgebrochen — nichts wurde gelöscht.");
            return;
        }
        removable_ = removable_target(sys_, *num_);
        if (sys_.target_claim() == TargetClaim::offline_step && removable_) {
            const auto log_cb = [this](const std::string& m) { log(m); };
            if (auto refused = lock_disk_volumes(sys_, *num_, "Platte (" + num_txt + ")",
                                                 volume_locks_, log_cb))
                return log(*refused);
        } else if (sys_.target_claim() == TargetClaim::offline_step) {
            log("Nehme Platte (" + num_txt + ") offline …");
            const DiskpartResult off = sys_.disk_offline(*num_);
            if (!off.ok) {
                log("❌ Konnte Platte nicht offline nehmen:\n" + off.out);
                return;
            }
        } else {
            log("🔒 Belege Platte " + num_txt +
                " exklusiv — solange gelöscht wird, kann niemand sie einhängen …");
        }

        target_ = sys_.open_disk(*num_, UNCACHED_WRITE);
        const std::uint64_t measured = device_length(*target_);
        const std::uint64_t total = measured > 0 ? measured : in_.target.size;
        // Zero bytes to overwrite would end as a "completed" wipe that wrote nothing.
        if (total == 0) {
            log("❌ Größe der Platte unbekannt — Abbruch, nichts wurde gelöscht.");
            return;
        }

        auto engine = std::make_shared<WipeEngine>(*target_, total, method->passes, in_.block);
        engine->keep_hashes = in_.verify == VerifyPasses::all    ? WipeEngine::KeepHashes::all
                              : in_.verify == VerifyPasses::last ? WipeEngine::KeepHashes::last
                                                                 : WipeEngine::KeepHashes::none;
        const int last_pass = static_cast<int>(method->passes.size());
        engine->after_pass = [this, &engine = *engine, last_pass, total](
                                 int pass_idx, PassKind kind, const ChunkHashes& hashes) {
            if (in_.verify == VerifyPasses::none) return true;
            if (in_.verify == VerifyPasses::last && pass_idx != last_pass) return true;
            return verify_pass(engine, pass_idx, kind, hashes, total);
        };
        slot_.set(engine);
        writing_ = true;
        ok_ = engine->run(
            [this, method, total](std::uint64_t done, std::uint64_t all, double speed, int pass_idx,
                                  int n_passes) {
                bytes_ = done;  // kept as it goes: a write that fails still leaves the count
                record_pass(*method, total, done, pass_idx);
                rep_.wipe_progress(done, all, speed, pass_idx, n_passes);
            },
            [this](const std::string& msg) { log(msg); });
        cancelled_ = !ok_ && !verify_failed_;
    }

    // Reads pass `pass_idx` back through its own uncached read-only handle:
    // a zero or 0xFF pass against its fill byte, a random pass against the
    // hashes kept while writing it.
    bool verify_pass(WipeEngine& engine, int pass_idx, PassKind kind, const ChunkHashes& hashes,
                     std::uint64_t total) {
        const VerifyResult::State state = run_verify_step(
            "Durchgang " + std::to_string(pass_idx),
            [&](const VerifyProgressCallback& progress) {
                DevicePtr reader = sys_.open_disk(*num_, DeviceOptions{false, true});
                std::optional<Verifier> verifier;
                const std::optional<std::uint8_t> fill = pass_info(kind).fill;
                if (!fill) {
                    // Without the hashes of every chunk there is nothing to compare with.
                    if (hashes.bytes() != total)
                        throw std::logic_error("Prüfsummen des Durchgangs fehlen");
                    verifier.emplace(*reader, hashes);
                } else {
                    verifier.emplace(*reader, total, *fill, in_.block);
                }
                VerifyResult result = verifier->run(engine.cancel, progress);
                reader->close();
                return result;
            },
            rep_, [this](const std::string& msg) { log(msg); }, outcome_);
        if (state == VerifyResult::State::failed) verify_failed_ = true;
        return state == VerifyResult::State::passed;
    }

    // Keeps outcome_.passes up to date from one progress report: a new pass
    // index opens its record, which then holds the bytes written in it and
    // the time since it began.
    void record_pass(const WipeMethod& method, std::uint64_t total, std::uint64_t done,
                     int pass_idx) {
        if (pass_idx < 1 || static_cast<std::size_t>(pass_idx) > method.passes.size()) return;
        const auto now = std::chrono::steady_clock::now();
        while (outcome_.passes.size() < static_cast<std::size_t>(pass_idx)) {
            outcome_.passes.push_back({method.passes[outcome_.passes.size()], 0, 0});
            pass_t0_ = now;
        }
        const std::uint64_t before = static_cast<std::uint64_t>(pass_idx - 1) * total;
        PassRecord& rec = outcome_.passes.back();
        rec.bytes = done > before ? std::min(done - before, total) : 0;
        rec.seconds = std::chrono::duration<double>(now - pass_t0_).count();
    }

    void clean_up() {
        // The handle closes before the disk goes online; Windows is told that
        // the partition table it knew is gone.
        if (target_) {
            target_->update_properties();
            cleanup_step([&] { target_->close(); });
        }
        release_volume_locks(volume_locks_);
        const bool offline_step = sys_.target_claim() == TargetClaim::offline_step;
        if (num_ && !offline_step && bytes_ > 0) {
            // Its old partitions are overwritten: the kernel must forget them.
            cleanup_step([&] {
                sys_.partition_table_changed(*num_,
                                             [this](const std::string& m) { log_quietly_(m); });
            });
        }
        // Removable media never went offline: their volumes' locks are given back above.
        if (num_ && offline_step && !removable_) {
            const std::string num_txt = sys_.disk_label(*num_);
            log_quietly_("Nehme Platte (" + num_txt + ") wieder online …");
            try {
                const DiskpartResult on = sys_.disk_online(*num_);
                outcome_.online = on.ok;
                if (!on.ok) {
                    outcome_.online_message = on.out;
                    log_quietly_("⚠ Platte (" + num_txt + ") ist offline geblieben:\n" + on.out);
                }
            } catch (const std::exception& e) {
                outcome_.online = false;
                outcome_.online_message = e.what();
                log_quietly_("⚠ Platte (" + num_txt +
                             ") konnte nicht online geschaltet werden: " + e.what());
            }
        }
        if (ok_) cleanup_step([&] { rep_.wipe_succeeded(); });
        outcome_.result = ok_          ? JobResult::ok
                          : cancelled_ ? JobResult::cancelled
                                       : JobResult::failed;
        outcome_.bytes = bytes_;
        outcome_.refused_before_writing = !ok_ && !cancelled_ && !writing_;
        outcome_.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        awake_.reset();
        claims_.clear();  // before the end is announced, so a next job finds the disk free
        cleanup_step([&] { rep_.job_finished(outcome_); });
    }

    System& sys_;
    const WipeJobInput& in_;
    JobReporter& rep_;
    EngineSlot<WipeEngine>& slot_;
    const std::chrono::steady_clock::time_point t0_;
    std::optional<std::int64_t> num_;
    DevicePtr target_;
    // Removable media: no offline step, the locks of its volumes instead.
    bool removable_ = false;
    std::vector<DevicePtr> volume_locks_;
    bool ok_ = false;
    bool cancelled_ = false;
    bool writing_ = false;        // the engine was started: the disk may have changed
    bool verify_failed_ = false;  // a read-back found other bytes or could not run
    std::uint64_t bytes_ = 0;
    JobOutcome outcome_;
    std::chrono::steady_clock::time_point pass_t0_;
    std::unique_ptr<KeepAwake> awake_;
    std::vector<std::unique_ptr<DriveClaim>> claims_;  // the disk, machine-wide, until the end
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
