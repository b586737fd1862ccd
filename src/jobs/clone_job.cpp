// The clone worker's main sequence, its error handlers and its clean-up.
#include "jobs/clone_job.h"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "inventory/fmt_size.h"
#include "inventory/source_lists.h"
#include "jobs/job_support.h"
#include "jobs/target_checks.h"

namespace velmora {

namespace {

// The worker's own state for one run; the clean-up gives back what it holds.
struct CloneRun {
    bool ok = false;
    std::optional<std::int64_t> target_disk;  // disk mode: the checked target number
    std::optional<VolumeHandle> volume_handle;
    std::uint64_t total = 0;
    std::optional<std::string> snapshot_id;  // partition mode
    std::vector<std::string> snapshot_ids;   // disk mode, in the order made
};

class CloneWorker {
  public:
    CloneWorker(System& sys, const CloneJobInput& in, JobReporter& rep,
                EngineSlot<CloneEngine>& slot)
        : sys_(sys), in_(in), rep_(rep), slot_(slot) {}

    void run(std::atomic<std::uint64_t>& done_total) {
        try {
            if (in_.mode == "disk") {
                disk_mode();
            } else {
                partition_mode();
            }
        } catch (...) {
            log_quietly(rep_, job_error_line(std::current_exception()));
        }
        clean_up(done_total);
    }

  private:
    void log(const std::string& msg) { rep_.log(msg); }
    LogCallback log_cb() {
        return [this](const std::string& msg) { rep_.log(msg); };
    }

    void disk_mode() {
        const std::optional<std::int64_t> num = checked_disk_number(in_.dst);
        if (!num) {
            log("❌ Zielplatte hat keine gültige Datenträgernummer — Abbruch.");
            return;
        }
        r_.target_disk = num;
        if (const auto refused = disk_job_refusal(sys_, in_.dst, &in_.src)) return log(*refused);
        // The engine writes the target's path while the checks above looked
        // at its number: they must name the same disk.
        if (in_.dst.path != sys_.disk_device_path(*num)) {
            log("❌ Gerätepfad des Ziels passt nicht zu Disk " + std::to_string(*num) +
                " — Abbruch.");
            return;
        }
        const std::optional<std::int64_t> src_num = checked_disk_number(in_.src);
        if (!src_num) {
            log("❌ Quellplatte hat keine gültige Datenträgernummer — Abbruch.");
            return;
        }
        if (in_.src.path != sys_.disk_device_path(*src_num)) {
            log("❌ Gerätepfad der Quelle passt nicht zu Disk " + std::to_string(*src_num) +
                " — Abbruch.");
            return;
        }
        if (*src_num == *num) {
            log("❌ Quelle und Ziel sind dieselbe Platte — Abbruch.");
            return;
        }
        if (!source_size_known()) return;

        std::vector<ReplaceRange> ranges;
        const std::set<std::string> live = sys_.live_volume_letters();
        const std::string src_txt = std::to_string(*src_num);
        for (const PartitionRecord& part : sys_.query_disk_partitions(*src_num)) {
            const std::string& letter = part.DriveLetter;
            if (!is_drive_letter(letter) || live.count(letter) == 0) continue;
            log("🔒 Erstelle Schattenkopie von " + letter + ": (Teil von Disk " + src_txt +
                ") für konsistente Kopie …");
            const ShadowCopy shadow = sys_.create_vss_shadow(letter, log_cb());
            // An ID without a device would be a snapshot that exists but
            // cannot be read; it is still deleted in the clean-up.
            if (shadow.id) r_.snapshot_ids.push_back(*shadow.id);
            if (shadow.device && !shadow.device->empty()) {
                ranges.push_back(ReplaceRange{part.Offset, part.Size, *shadow.device});
                log("✅ Schattenkopie von " + letter + ": bereit.");
            }
        }

        log("Nehme Ziel-Platte (Disk " + std::to_string(*num) + ") offline …");
        const DiskpartResult off = sys_.disk_offline(*num);
        if (!off.ok) {
            log("❌ Konnte Zielplatte nicht offline nehmen:\n" + off.out);
            return;
        }
        if (!plan_length()) return;
        copy(in_.src.path, std::move(ranges));
    }

    void partition_mode() {
        const std::optional<std::string> letter = checked_letter(in_.dst);
        if (!letter) {
            log("❌ Ziel-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.");
            return;
        }
        if (const auto refused = volume_job_refusal(sys_, in_.dst, &in_.src)) return log(*refused);
        if (in_.dst.path != sys_.volume_device_path(*letter)) {
            log("❌ Gerätepfad des Ziels passt nicht zu Laufwerk " + *letter + ": — Abbruch.");
            return;
        }
        const std::optional<std::string> src_letter = in_.src.letter();
        if (src_letter) {
            if (!is_drive_letter(*src_letter)) {
                log("❌ Quell-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.");
                return;
            }
            if (in_.src.path != sys_.volume_device_path(*src_letter)) {
                log("❌ Gerätepfad der Quelle passt nicht zu Laufwerk " + *src_letter +
                    ": — Abbruch.");
                return;
            }
            if (same_letter(*src_letter, *letter)) {
                log("❌ Quelle und Ziel sind dasselbe Laufwerk — Abbruch.");
                return;
            }
        }
        if (!source_size_known()) return;

        std::string effective_source = in_.src.path;
        if (src_letter && sys_.live_volume_letters().count(*src_letter) > 0) {
            log("🔒 Erstelle Schattenkopie von " + *src_letter +
                ": für konsistente Kopie trotz laufendem Betrieb …");
            const ShadowCopy shadow = sys_.create_vss_shadow(*src_letter, log_cb());
            r_.snapshot_id = shadow.id;
            if (shadow.device && !shadow.device->empty()) {
                effective_source = *shadow.device;
                log("✅ Schattenkopie von " + *src_letter + ": bereit.");
            }
        }

        log("Hänge Ziel-Laufwerk " + *letter + ": aus …");
        r_.volume_handle = sys_.lock_and_dismount_volume(*letter);
        if (!plan_length()) return;
        copy(effective_source, {});
    }

    // A source of unknown size would "copy" nothing and still end as a success.
    bool source_size_known() {
        if (in_.src.size > 0) return true;
        log("❌ Größe der Quelle unbekannt — Abbruch, nichts wurde geschrieben.");
        return false;
    }

    // The copy length: the source's listed size, which the target's measured
    // length (its listed size when it cannot be measured) must hold in full;
    // a shorter target would silently receive only part of the source.
    bool plan_length() {
        const std::uint64_t measured = sys_.get_size(in_.dst.path);
        const std::uint64_t target_len = measured > 0 ? measured : in_.dst.size;
        if (target_len < in_.src.size) {
            log("❌ Ziel (" + fmt_size(target_len) + ") ist kleiner als die Quelle (" +
                fmt_size(in_.src.size) + ") — Klon nicht möglich, nichts wurde geschrieben.");
            return false;
        }
        r_.total = std::min(in_.src.size, target_len);
        return true;
    }

    void copy(const std::string& source, std::vector<ReplaceRange> ranges) {
        auto engine = std::make_shared<CloneEngine>(source, in_.dst.path, r_.total,
                                                    std::move(ranges), in_.block);
        slot_.set(engine);
        std::uint64_t copied = 0;
        const bool finished = engine->run(
            [this, &copied](std::uint64_t done, std::uint64_t total, double speed) {
                copied = done;
                rep_.clone_progress(done, total, speed);
            },
            log_cb());
        // The engine also ends "normally" when a read comes back empty; a copy
        // short of its planned length is no success.
        if (finished && copied < r_.total) {
            log("❌ Kopie unvollständig: nur " + std::to_string(copied) + " von " +
                std::to_string(r_.total) +
                " Bytes kopiert — das Ziel enthält eine UNVOLLSTÄNDIGE Kopie und sollte nicht "
                "verwendet werden.");
            return;
        }
        r_.ok = finished;
    }

    void clean_up(std::atomic<std::uint64_t>& done_total) {
        if (in_.mode == "disk" && r_.target_disk) {
            const std::int64_t num = *r_.target_disk;
            log_quietly(rep_,
                        "Nehme Ziel-Platte (Disk " + std::to_string(num) + ") wieder online …");
            cleanup_step([&] { sys_.disk_online(num); });
        }
        if (r_.volume_handle) {
            cleanup_step([&] { sys_.unlock_volume(*r_.volume_handle); });
        }
        if (r_.snapshot_id || !r_.snapshot_ids.empty()) {
            log_quietly(rep_, "🧹 Räume Schattenkopie(n) auf …");
            if (r_.snapshot_id) cleanup_step([&] { sys_.delete_vss_shadow(r_.snapshot_id); });
            for (const std::string& id : r_.snapshot_ids) {
                cleanup_step([&] { sys_.delete_vss_shadow(id); });
            }
        }
        done_total.store(r_.total);
        if (r_.ok) cleanup_step([&] { rep_.clone_succeeded(); });
    }

    System& sys_;
    const CloneJobInput& in_;
    JobReporter& rep_;
    EngineSlot<CloneEngine>& slot_;
    CloneRun r_;
};

}  // namespace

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
