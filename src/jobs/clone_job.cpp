// The clone worker's main sequence, its error handlers and its clean-up.
#include "jobs/clone_job.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "inventory/fmt_size.h"
#include "inventory/source_lists.h"
#include "jobs/boot_entries_step.h"
#include "jobs/disk_hold.h"
#include "jobs/disk_id_step.h"
#include "jobs/job_support.h"
#include "jobs/online_step.h"
#include "jobs/progress_text.h"
#include "jobs/size_shortfall.h"
#include "jobs/target_checks.h"
#include "jobs/unencrypted_copies.h"
#include "jobs/unreadable_list.h"
#include "jobs/used_plan.h"
#include "jobs/verify_step.h"
#include "os/log_marks.h"
#include "partition/partition_layout.h"

namespace velmora {

namespace {

// The worker's own state for one run; the clean-up gives back what it holds.
struct CloneRun {
    bool ok = false;
    bool cancelled = false;
    std::optional<std::int64_t> target_disk;  // disk mode: the checked target number
    std::uint64_t total = 0;
    std::uint64_t copied = 0;
    std::optional<std::string> snapshot_id;  // partition mode
    std::vector<std::string> snapshot_ids;   // disk mode, in the order made
    // Open devices, closed in the clean-up before the disk goes online, the
    // volume lock ends (closing `target` in partition mode) and the
    // snapshots are deleted.
    std::vector<DevicePtr> snapshots;
    DevicePtr source;
    DevicePtr target;
    bool new_ids = false;                     // disk mode: the copy got new disk IDs
    std::optional<std::int64_t> source_disk;  // disk mode: the checked source number
    std::string written_id;                   // disk mode: the ID left on the target
    // Disk mode: the finished copy's table with its new IDs, for its start.
    std::optional<StartLayout> layout;
    bool writing = false;  // the engine was started: the target may have changed
    // Removable media as the target: no offline step, its volumes' locks instead.
    bool removable = false;
    std::vector<DevicePtr> volume_locks;
    // Source and target, claimed machine-wide until the clean-up is done.
    std::vector<std::unique_ptr<DriveClaim>> claims;
};

// A shadow copy tells no sector size of its own: it gets its disk's, so that
// the rescue's single-sector reads on a 4Kn disk are whole sectors.
DeviceOptions snapshot_options(Device& disk) {
    DeviceOptions options = UNCACHED_READ;
    options.sector_size = disk.sector_size();
    return options;
}

// Partition records from the query name where the source's snapshotted
// bytes go on the target; one without Offset (read as 0, where the
// partition table lies), without Size, outside the disk or overlapping
// another would copy a snapshot over the wrong bytes.
bool partitions_valid(std::vector<PartitionRecord> parts, std::uint64_t disk_size) {
    std::sort(parts.begin(), parts.end(), [](const PartitionRecord& a, const PartitionRecord& b) {
        return a.Offset < b.Offset;
    });
    std::uint64_t end = 0;
    for (const PartitionRecord& p : parts) {
        if (p.Offset == 0 || p.Size == 0 || p.Offset < end) return false;
        if (p.Size > disk_size || p.Offset > disk_size - p.Size) return false;
        end = p.Offset + p.Size;
    }
    return true;
}

class CloneWorker {
  public:
    CloneWorker(System& sys, const CloneJobInput& in, JobReporter& rep,
                EngineSlot<CloneEngine>& slot)
        : sys_(sys), in_(in), rep_(rep), slot_(slot), t0_(std::chrono::steady_clock::now()) {}

    void run(std::atomic<std::uint64_t>& done_total) {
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

  private:
    void note(const std::string& msg) {
        if (is_problem_line(msg)) outcome_.problems.push_back(msg);
    }
    void log(const std::string& msg) {
        note(msg);
        rep_.log(msg);
    }
    void log_quietly_(const std::string& msg) {
        note(msg);
        log_quietly(rep_, msg);
    }
    LogCallback log_cb() {
        return [this](const std::string& msg) { log(msg); };
    }

    void disk_mode() {
        const std::optional<std::int64_t> num = checked_disk_number(in_.dst);
        if (!num) {
            log("❌ Zielplatte hat keine gültige Datenträgernummer — Abbruch.");
            return;
        }
        r_.target_disk = num;
        if (const auto refused = disk_job_refusal(sys_, in_.dst, &in_.src)) return log(*refused);
        // The checks above looked at the target's number; its path must name
        // the same disk.
        if (in_.dst.path != sys_.disk_device_path(*num)) {
            log("❌ Gerätepfad des Ziels passt nicht zu " + sys_.disk_label(*num) + " — Abbruch.");
            return;
        }
        const std::optional<std::int64_t> src_num = checked_disk_number(in_.src);
        if (!src_num) {
            log("❌ Quellplatte hat keine gültige Datenträgernummer — Abbruch.");
            return;
        }
        if (in_.src.path != sys_.disk_device_path(*src_num)) {
            log("❌ Gerätepfad der Quelle passt nicht zu " + sys_.disk_label(*src_num) +
                " — Abbruch.");
            return;
        }
        if (*src_num == *num) {
            log("❌ Quelle und Ziel sind dieselbe Platte — Abbruch.");
            return;
        }
        if (!claim_job_drives(sys_, {&in_.src, &in_.dst}, r_.claims, log_cb())) return unclaimed();
        if (!source_size_known()) return;
        // Asked of the source and of the target, read-only, before any
        // snapshot is made or the target goes offline: a mismatch then
        // changes nothing at all.
        r_.source = sys_.open_disk(*src_num, UNCACHED_READ);
        if (!same_sector_sizes(*r_.source, *sys_.open_disk(*num, UNCACHED_READ))) return;

        const std::set<std::string> live = sys_.live_volume_letters();
        const std::string src_txt = sys_.disk_label(*src_num);
        const std::vector<PartitionRecord> parts = sys_.query_disk_partitions(*src_num);
        if (!partitions_valid(parts, in_.src.size)) {
            log("❌ Partitionsangaben von " + src_txt +
                " sind unvollständig oder widersprüchlich (Offset/Größe) — Abbruch, nichts "
                "wurde geschrieben.");
            return;
        }
        std::vector<ReplaceRange> ranges;
        std::vector<std::string> decrypted;  // volumes whose snapshot reads decrypted
        for (const PartitionRecord& part : parts) {
            const std::string& letter = part.DriveLetter;
            if (!is_drive_letter(letter) || live.count(letter) == 0) continue;
            log("🔒 Erstelle Schattenkopie von " + letter + ": (Teil von " + src_txt +
                ") für konsistente Kopie …");
            const ShadowCopy shadow = sys_.create_vss_shadow(letter, log_cb());
            // An ID without a device would be a snapshot that exists but
            // cannot be read; it is still deleted in the clean-up.
            if (shadow.id) r_.snapshot_ids.push_back(*shadow.id);
            if (shadow.device && !shadow.device->empty()) {
                // The snapshot stands in for the whole partition, also the
                // sectors its file system does not cover.
                r_.snapshots.push_back(
                    sys_.open_snapshot(*shadow.device, snapshot_options(*r_.source)));
                ranges.push_back(ReplaceRange{part.Offset, part.Size, r_.snapshots.back().get()});
                log("✅ Schattenkopie von " + letter + ": bereit.");
                if (copied_decrypted(*r_.source, part.Offset, *r_.snapshots.back(), 0))
                    decrypted.push_back(letter);
            }
        }

        if (cancelled_before_writing()) return;
        r_.removable = removable_target(sys_, *num);
        if (sys_.target_claim() == TargetClaim::offline_step && r_.removable) {
            const std::string what = "Ziel-Platte (" + sys_.disk_label(*num) + ")";
            if (auto refused = lock_disk_volumes(sys_, *num, what, r_.volume_locks, log_cb()))
                return log(*refused);
        } else if (sys_.target_claim() == TargetClaim::offline_step) {
            log("Nehme Ziel-Platte (" + sys_.disk_label(*num) + ") offline …");
            const DiskpartResult off = sys_.disk_offline(*num);
            if (!off.ok) {
                log("❌ Konnte Zielplatte nicht offline nehmen:\n" + off.out);
                return;
            }
        } else {
            log("🔒 Belege Ziel-Platte " + sys_.disk_label(*num) +
                " exklusiv — solange der Klon läuft, kann niemand sie einhängen …");
        }
        r_.target = sys_.open_disk(*num, UNCACHED_WRITE);
        // Asked again of the handles the copy uses: the disk may have been swapped.
        if (!same_sector_sizes(*r_.source, *r_.target)) return;
        if (!plan_length(in_.src.size)) return;
        r_.source_disk = src_num;
        std::vector<MappedArea> areas;
        if (in_.used_only) {
            for (const PartitionSpan& p : read_partition_layout(*r_.source)) {
                MappedArea a{p.start, p.size, r_.source.get(), p.start,
                             "Partition " + std::to_string(p.number)};
                // A snapshotted partition is read from its snapshot, so is its map.
                for (const ReplaceRange& r : ranges) {
                    if (r.start != p.start || !r.device) continue;
                    a.dev = r.device;
                    a.dev_offset = 0;
                    a.length = std::min(p.size, r.length);
                    a.bitmap = [this, dev = r.device] { return sys_.volume_bitmap(*dev); };
                }
                areas.push_back(std::move(a));
            }
        }
        report_unencrypted_copies(decrypted, outcome_, log_cb());
        copy(std::move(ranges), areas);
        if (r_.ok) fix_disk_ids();
        if (r_.ok && r_.new_ids) read_copy_layout();
        if (r_.copied > 0) {
            // The copy and the ID step rewrote the partition table.
            r_.target->update_properties();
            r_.written_id = disk_id_on(*r_.target);
        }
    }

    // Partition tables count sectors: a copy onto another sector size would
    // hold a table that points elsewhere.
    bool same_sector_sizes(Device& source, Device& target) {
        const std::uint32_t src_sector = source.sector_size();
        const std::uint32_t dst_sector = target.sector_size();
        if (src_sector == dst_sector) return true;
        log("❌ Sektorgröße der Quelle (" + std::to_string(src_sector) + " Bytes) und des Ziels (" +
            std::to_string(dst_sector) +
            " Bytes) sind verschieden — ein 1:1-Klon ist so nicht möglich, nichts wurde "
            "geschrieben.");
        return false;
    }

    // After the copy (and its check), before the target goes online: this
    // changes table sectors the copy's hashes cover.
    void fix_disk_ids() {
        try {
            const DiskIdStepResult ids =
                fix_copied_disk_ids(*r_.target, r_.total, in_.new_disk_ids, log_cb());
            r_.new_ids = ids.new_ids;
            outcome_.partition_style = ids.style;
        } catch (...) {
            // A table half rewritten may not be used as a finished copy.
            r_.ok = false;
            const std::string mark = "❌ ";
            std::string why = job_error_line(std::current_exception());
            if (why.rfind(mark, 0) == 0) why.erase(0, mark.size());
            log(mark + "Partitionstabelle der Kopie konnte nicht angepasst werden: " + why);
        }
    }

    // The copy's table with its new IDs, read before the handle closes.
    void read_copy_layout() {
        try {
            r_.layout = read_start_layout(*r_.target);
        } catch (...) {
            outcome_.boot_entries = BootEntries::failed;
            outcome_.boot_message = copy_may_not_start_text();
            log("⚠ " + outcome_.boot_message +
                " Die Partitionstabelle der Kopie ließ sich nicht "
                "lesen: " +
                job_error_line(std::current_exception()));
        }
    }

    void partition_mode() {
        const std::optional<std::string> letter = checked_letter(in_.dst);
        if (!letter) {
            log("❌ Ziel-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.");
            return;
        }
        if (const auto refused = volume_job_refusal(sys_, in_.dst, &in_.src)) return log(*refused);
        if (in_.dst.path != sys_.volume_device_path(*letter)) {
            log("❌ Gerätepfad des Ziels passt nicht zu Laufwerk " + sys_.volume_label(*letter) +
                " — Abbruch.");
            return;
        }
        const std::optional<std::string> src_letter = checked_letter(in_.src);
        if (!src_letter) {
            log("❌ Quell-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.");
            return;
        }
        if (in_.src.path != sys_.volume_device_path(*src_letter)) {
            log("❌ Gerätepfad der Quelle passt nicht zu Laufwerk " +
                sys_.volume_label(*src_letter) + " — Abbruch.");
            return;
        }
        if (same_letter(*src_letter, *letter)) {
            log("❌ Quelle und Ziel sind dasselbe Laufwerk — Abbruch.");
            return;
        }
        if (!claim_job_drives(sys_, {&in_.src, &in_.dst}, r_.claims, log_cb())) return unclaimed();
        if (!source_size_known()) return;

        if (sys_.live_volume_letters().count(*src_letter) > 0) {
            log("🔒 Erstelle Schattenkopie von " + *src_letter +
                ": für konsistente Kopie trotz laufendem Betrieb …");
            const ShadowCopy shadow = sys_.create_vss_shadow(*src_letter, log_cb());
            r_.snapshot_id = shadow.id;
            if (shadow.device && !shadow.device->empty()) {
                DeviceOptions options = UNCACHED_READ;
                options.sector_size = volume_disk_sector_size(sys_, *src_letter);
                r_.source = sys_.open_snapshot(*shadow.device, options);
                log("✅ Schattenkopie von " + *src_letter + ": bereit.");
            }
        }
        if (!r_.source) r_.source = sys_.open_volume(*src_letter, UNCACHED_READ);

        if (cancelled_before_writing()) return;
        if (sys_.target_claim() == TargetClaim::offline_step) {
            log("Hänge Ziel-Laufwerk " + sys_.volume_label(*letter) + " aus …");
        } else {
            log("🔒 Belege Ziel-Laufwerk " + sys_.volume_label(*letter) + " exklusiv …");
        }
        // The locked volume can be written only through the handle that
        // holds the lock: the engine gets this very handle.
        // Uncached, also so that the copy can be read back through it: that
        // handle is the only way into the volume while it is locked.
        r_.target = sys_.lock_volume_device(*letter, UNCACHED_WRITE);
        // The whole partition, not only what its file system covers (the
        // listed size): NTFS keeps its backup boot sector past that.
        std::uint64_t source_len = device_length(*r_.source);
        if (source_len == 0) source_len = in_.src.size;
        if (!plan_length(source_len)) return;
        if (volume_copied_decrypted(sys_, *src_letter, *r_.source))
            report_unencrypted_copies({*src_letter}, outcome_, log_cb());
        // The source by its path: its label is a Windows query that Linux has not.
        copy({}, {{0, r_.total, r_.source.get(), 0, "Die Quelle " + in_.src.path,
                   [this] { return sys_.volume_bitmap(*r_.source); }}});
    }

    // Another job holds a drive: its disk and its clean-up are not this job's.
    void unclaimed() { r_.target_disk.reset(); }

    // A cancel that came while the job prepared (the shadow copies take a
    // while): the target is still untouched, and stays so.
    bool cancelled_before_writing() {
        if (!slot_.cancel_requested()) return false;
        r_.cancelled = true;
        log("Abgebrochen — am Ziel wurde nichts verändert.");
        return true;
    }

    // A source of unknown size would "copy" nothing and still end as a success.
    bool source_size_known() {
        if (in_.src.size > 0) return true;
        log("❌ Größe der Quelle unbekannt — Abbruch, nichts wurde geschrieben.");
        return false;
    }

    // The copy length: all `source_len` bytes, which the target's measured
    // length (its listed size when it cannot be measured) must hold in full;
    // a shorter target would silently receive only part of the source.
    bool plan_length(std::uint64_t source_len) {
        const std::uint64_t measured = device_length(*r_.target);
        const std::uint64_t target_len = measured > 0 ? measured : in_.dst.size;
        if (source_len == 0) {
            log("❌ Größe der Quelle unbekannt — Abbruch, nichts wurde geschrieben.");
            return false;
        }
        if (target_len < source_len) {
            log("❌ " + size_shortfall_text(target_len, source_len) +
                " — nichts wurde geschrieben.");
            return false;
        }
        r_.total = source_len;
        return true;
    }

    // `areas`: the partitions whose free space a used-only copy leaves out.
    void copy(std::vector<ReplaceRange> ranges, const std::vector<MappedArea>& areas) {
        auto engine = std::make_shared<CloneEngine>(*r_.source, *r_.target, r_.total,
                                                    std::move(ranges), in_.block);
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
            finished =
                engine->run([this](std::uint64_t done, std::uint64_t total,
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

    // Reads the copy back past every cache and compares it with the hashes
    // of what was written: in disk mode through a second, read-only handle;
    // in partition mode through the locked handle, the only way in.
    bool verify_copy(CloneEngine& engine) {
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
                verifier.reference = [&engine](std::uint64_t off, std::byte* data,
                                               std::size_t size) {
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

    // The unreadable areas into the outcome, the log box and their file.
    void take_bad_map(const BadMap& bad, bool with_summary) {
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

    void close_devices(bool with_target) {
        // The source and the snapshots are read-only: a failing close loses nothing.
        if (with_target && r_.target) cleanup_step([&] { r_.target->close(); });
        if (r_.source) cleanup_step([&] { r_.source->close(); });
        for (DevicePtr& d : r_.snapshots) cleanup_step([&] { d->close(); });
    }

    void clean_up(std::atomic<std::uint64_t>& done_total) {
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
            boot_entries_step(sys_, boot, outcome_,
                              [this](const std::string& m) { log_quietly_(m); });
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

    System& sys_;
    const CloneJobInput& in_;
    JobReporter& rep_;
    EngineSlot<CloneEngine>& slot_;
    const std::chrono::steady_clock::time_point t0_;
    CloneRun r_;
    JobOutcome outcome_;
    std::unique_ptr<KeepAwake> awake_;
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
