// The whole-disk clone: checks, shadow copies of the live volumes, the
// target offline (or held), the copy, and the copy's disk IDs and table.
#include "jobs/clone_worker.h"

#include <algorithm>
#include <set>

#include "jobs/boot_entries_step.h"
#include "jobs/disk_hold.h"
#include "jobs/disk_id_step.h"
#include "jobs/online_step.h"
#include "jobs/target_checks.h"
#include "jobs/unencrypted_copies.h"
#include "partition/partition_layout.h"

namespace velmora {

namespace {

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

}  // namespace

void CloneWorker::disk_mode() {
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
        log("❌ Gerätepfad der Quelle passt nicht zu " + sys_.disk_label(*src_num) + " — Abbruch.");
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

bool CloneWorker::same_sector_sizes(Device& source, Device& target) {
    const std::uint32_t src_sector = source.sector_size();
    const std::uint32_t dst_sector = target.sector_size();
    if (src_sector == dst_sector) return true;
    log("❌ Sektorgröße der Quelle (" + std::to_string(src_sector) + " Bytes) und des Ziels (" +
        std::to_string(dst_sector) +
        " Bytes) sind verschieden — ein 1:1-Klon ist so nicht möglich, nichts wurde "
        "geschrieben.");
    return false;
}

void CloneWorker::fix_disk_ids() {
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

void CloneWorker::read_copy_layout() {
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

}  // namespace velmora
