// The volume clone: checks, a shadow copy of a live source, the target
// volume locked, and the copy through the lock's handle.
#include "jobs/clone_worker.h"

#include "inventory/source_lists.h"
#include "jobs/target_checks.h"
#include "jobs/unencrypted_copies.h"

namespace velmora {

void CloneWorker::partition_mode() {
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
        log("❌ Gerätepfad der Quelle passt nicht zu Laufwerk " + sys_.volume_label(*src_letter) +
            " — Abbruch.");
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

}  // namespace velmora
