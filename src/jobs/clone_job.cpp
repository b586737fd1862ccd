// The clone worker's main sequence, its error handlers and its clean-up;
// the job's entry points.
#include "jobs/clone_job.h"

#include <chrono>
#include <thread>

#include "jobs/boot_entries_step.h"
#include "jobs/clone_worker.h"
#include "jobs/disk_hold.h"
#include "jobs/online_step.h"
#include "jobs/progress_text.h"
#include "jobs/size_shortfall.h"
#include "jobs/unreadable_list.h"
#include "jobs/verify_step.h"

namespace velmora {

void CloneWorker::run(std::atomic<std::uint64_t>& done_total) {
    // Held until everything taken is given back, so the computer never
    // sleeps with the target offline or a shadow copy left behind.
    awake_ = sys_.keep_awake("Velmora klont ein Laufwerk");
    try {
        if (in_.mode == DriveKind::disk) {
            disk_mode();
        } else {
            partition_mode();
        }
    } catch (...) {
        log_quietly_(job_error_line(std::current_exception()));
    }
    clean_up(done_total);
}

bool CloneWorker::cancelled_before_writing() {
    if (!slot_.cancel_requested()) return false;
    r_.cancelled = true;
    log("Abgebrochen — am Ziel wurde nichts verändert.");
    return true;
}

bool CloneWorker::source_size_known() {
    if (in_.src.size > 0) return true;
    log("❌ Größe der Quelle unbekannt — Abbruch, nichts wurde geschrieben.");
    return false;
}

bool CloneWorker::plan_length(std::uint64_t source_len) {
    const std::uint64_t measured = device_length(*r_.target);
    const std::uint64_t target_len = measured > 0 ? measured : in_.dst.size;
    if (source_len == 0) {
        log("❌ Größe der Quelle unbekannt — Abbruch, nichts wurde geschrieben.");
        return false;
    }
    if (target_len < source_len) {
        log("❌ " + size_shortfall_text(target_len, source_len) + " — nichts wurde geschrieben.");
        return false;
    }
    r_.total = source_len;
    return true;
}

void CloneWorker::copy(std::vector<ReplaceRange> ranges, const std::vector<MappedArea>& areas) {
    auto engine = std::make_shared<CloneEngine>(*r_.source, *r_.target, r_.total, std::move(ranges),
                                                in_.block);
    engine->record_hashes = in_.verify;
    if (in_.used_only) {
        const UsedPlan plan = plan_used_copy(areas, r_.total, log_cb());
        engine->copy_only(plan.extents);
        outcome_.used_only = true;
        outcome_.bytes_skipped = plan.skipped;
        log("Nur belegte Bereiche: " + fmt_size(engine->planned()) + " werden kopiert, " +
            fmt_size(plan.skipped) + " freier Platz nicht.");
    }
    slot_.set(engine);
    r_.writing = true;
    bool finished = false;
    try {
        finished = engine->run([this](std::uint64_t done, std::uint64_t total,
                                      double speed) { rep_.clone_progress(done, total, speed); },
                               log_cb());
    } catch (...) {
        r_.copied = engine->copied();  // written before the failure, and reported so
        take_bad_map(engine->bad_map(), false);
        throw;
    }
    r_.copied = engine->copied();
    // The engine closes a complete copy with the summary; any other end
    // gets it here.
    take_bad_map(engine->bad_map(), !finished || r_.copied < engine->planned());
    r_.cancelled = !finished;
    // A read that came back empty ends the copy early; short of its
    // planned length it is no success, and the engine said nothing.
    if (finished && r_.copied < engine->planned()) {
        log("❌ Kopie unvollständig: nur " + std::to_string(r_.copied) + " von " +
            std::to_string(engine->planned()) +
            " Bytes kopiert — das Ziel enthält eine UNVOLLSTÄNDIGE Kopie und sollte nicht "
            "verwendet werden.");
        return;
    }
    if (!finished) return;
    if (in_.verify && !verify_copy(*engine)) return;
    r_.ok = true;
}

bool CloneWorker::verify_copy(CloneEngine& engine) {
    const VerifyResult::State state = run_verify_step(
        "Kopie",
        [&](const VerifyProgressCallback& progress) {
            DevicePtr reader;
            Device* dev = r_.target.get();
            if (in_.mode == DriveKind::disk) {
                reader = sys_.open_disk(*r_.target_disk, DeviceOptions{false, true});
                dev = reader.get();
            }
            Verifier verifier(*dev, engine.hashes);
            verifier.skip = outcome_.unreadable;  // zeros stand there, not the source
            verifier.reference = [&engine](std::uint64_t off, std::byte* data, std::size_t size) {
                return engine.read_source(off, data, size);
            };
            VerifyResult result = verifier.run(engine.cancel, progress);
            if (reader) reader->close();
            return result;
        },
        rep_, log_cb(), outcome_);
    if (state == VerifyResult::State::cancelled) r_.cancelled = true;
    return state == VerifyResult::State::passed;
}

void CloneWorker::take_bad_map(const BadMap& bad, bool with_summary) {
    outcome_.unreadable = unreadable_ranges(bad);
    outcome_.unreadable_bytes = bad.bytes();
    outcome_.unreadable_sectors = bad.sectors();
    if (bad.empty()) return;
    if (with_summary) log_quietly_(bad_map_summary_line(bad));
    log_quietly_(unreadable_list_text(bad));
    if (in_.unreadable_folder.empty()) return;
    const std::string path =
        write_unreadable_file(in_.unreadable_folder, bad, in_.src.display, local_time_now());
    if (path.empty()) {
        log_quietly_("⚠ Liste der nicht lesbaren Bereiche konnte nicht in " +
                     in_.unreadable_folder + " gespeichert werden.");
        return;
    }
    outcome_.unreadable_list_path = path;
    log_quietly_("📄 Liste der nicht lesbaren Bereiche gespeichert: " + path);
}

void CloneWorker::close_devices(bool with_target) {
    // The source and the snapshots are read-only: a failing close loses nothing.
    if (with_target && r_.target) cleanup_step([&] { r_.target->close(); });
    if (r_.source) cleanup_step([&] { r_.source->close(); });
    for (DevicePtr& d : r_.snapshots) cleanup_step([&] { d->close(); });
}

void CloneWorker::clean_up(std::atomic<std::uint64_t>& done_total) {
    // In disk mode the target handle closes before the disk goes online;
    // in partition mode closing it ends the volume's lock, in the place
    // of the unlock step.
    close_devices(in_.mode == DriveKind::disk);
    release_volume_locks(r_.volume_locks);
    const bool offline_step = sys_.target_claim() == TargetClaim::offline_step;
    if (in_.mode == DriveKind::disk && r_.target_disk && !offline_step && r_.copied > 0) {
        // The claim ended with the handle; the kernel still knows the old partitions.
        cleanup_step([&] {
            sys_.partition_table_changed(*r_.target_disk,
                                         [this](const std::string& m) { log_quietly_(m); });
        });
    }
    // Removable media never went offline: their volumes' locks are given back above.
    if (in_.mode == DriveKind::disk && r_.target_disk && offline_step && !r_.removable) {
        OnlineStepInput on{*r_.target_disk, r_.source_disk.value_or(-1),
                           r_.source_disk && r_.ok && !r_.new_ids, r_.written_id};
        online_step(sys_, on, outcome_, [this](const std::string& m) { log_quietly_(m); });
    }
    if (in_.mode == DriveKind::disk && r_.target_disk && !outcome_.boot_entries) {
        BootEntriesInput boot{*r_.target_disk, r_.layout, r_.new_ids};
        boot_entries_step(sys_, boot, outcome_, [this](const std::string& m) { log_quietly_(m); });
    }
    if (in_.mode != DriveKind::disk && r_.target) cleanup_step([&] { r_.target->close(); });
    if (r_.snapshot_id || !r_.snapshot_ids.empty()) {
        log_quietly_("🧹 Räume Schattenkopie(n) auf …");
        if (r_.snapshot_id) cleanup_step([&] { sys_.delete_vss_shadow(r_.snapshot_id); });
        for (const std::string& id : r_.snapshot_ids) {
            cleanup_step([&] { sys_.delete_vss_shadow(id); });
        }
    }
    done_total.store(r_.total);
    if (r_.ok) cleanup_step([&] { rep_.clone_succeeded(); });

    outcome_.result = r_.ok          ? JobResult::ok
                      : r_.cancelled ? JobResult::cancelled
                                     : JobResult::failed;
    outcome_.bytes = r_.copied;
    outcome_.refused_before_writing = !r_.ok && !r_.cancelled && !r_.writing;
    if (in_.mode == DriveKind::disk)
        outcome_.disk_ids = r_.new_ids ? DiskIds::new_ids : DiskIds::kept;
    outcome_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    awake_.reset();
    r_.claims.clear();  // before the end is announced, so a next job finds them free
    cleanup_step([&] { rep_.job_finished(outcome_); });
}

void run_clone_job(System& sys, const CloneJobInput& in, JobReporter& reporter,
                   EngineSlot<CloneEngine>& active_job, std::atomic<std::uint64_t>& done_total) {
    CloneWorker(sys, in, reporter, active_job).run(done_total);
}

void start_clone_job(std::shared_ptr<System> sys, CloneJobInput in,
                     std::shared_ptr<JobReporter> reporter,
                     std::shared_ptr<EngineSlot<CloneEngine>> active_job,
                     std::shared_ptr<std::atomic<std::uint64_t>> done_total) {
    // Running before the thread exists, so the window never sees a gap.
    active_job->set_worker_running(true);
    std::thread([sys = std::move(sys), in = std::move(in), reporter = std::move(reporter),
                 active_job = std::move(active_job), done_total = std::move(done_total)] {
        run_clone_job(*sys, in, *reporter, *active_job, *done_total);
        active_job->set_worker_running(false);
    }).detach();
}

}  // namespace velmora
