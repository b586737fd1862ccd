// Protection and identity checks of the jobs.
#include "jobs/target_checks.h"

#include <vector>

#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "jobs/job_support.h"

namespace velmora {
namespace {

std::string disk_name(std::int64_t n) {
    return "Disk " + std::to_string(n);
}

// The chosen disk against a fresh disk list.
std::optional<std::string> disk_identity_refusal(const std::vector<DiskRecord>& now,
                                                 const DiskSource& chosen,
                                                 const std::string& what) {
    const std::optional<std::int64_t> n = checked_disk_number(chosen);
    if (!n) return "❌ " + what + " hat keine gültige Datenträgernummer — Abbruch.";
    if (!chosen.identity.usable())
        return "❌ " + what + " (" + disk_name(*n) +
               ") lässt sich nicht sicher wiedererkennen — Abbruch, nichts wurde geschrieben.";
    for (const DiskRecord& d : now) {
        if (!d.Number || *d.Number != *n) continue;
        if (disk_identity(d) == chosen.identity) return std::nullopt;
        return drive_changed_line(what, disk_name(*n));
    }
    return drive_changed_line(what, disk_name(*n));
}

// `must_be_listed` false (a source): a volume Windows no longer lists as
// mounted is read as it is; only another volume under its letter refuses.
std::optional<std::string> volume_identity_refusal(const std::vector<VolumeRecord>& now,
                                                   const DiskSource& chosen,
                                                   const std::string& what,
                                                   bool must_be_listed = true) {
    const std::optional<std::string> l = checked_letter(chosen);
    if (!l) return "❌ " + what + " hat keinen gültigen Laufwerksbuchstaben — Abbruch.";
    if (!chosen.identity.usable())
        return "❌ " + what + " (" + *l +
               ":) lässt sich nicht sicher wiedererkennen — Abbruch, nichts wurde geschrieben.";
    for (const VolumeRecord& v : now) {
        if (!v.DriveLetter || !same_letter(*v.DriveLetter, *l)) continue;
        if (volume_identity(v) == chosen.identity) return std::nullopt;
        return drive_changed_line(what, *l + ":");
    }
    if (!must_be_listed) return std::nullopt;
    return drive_changed_line(what, *l + ":");
}

}  // namespace

std::string drive_changed_line(const std::string& what, const std::string& name) {
    return "❌ " + what + " " + name +
           " ist nicht mehr das gewählte Laufwerk — das Laufwerk hat sich seit der Auswahl "
           "geändert. Abbruch, nichts wurde geschrieben.";
}

std::string chosen_drive_vanished_message(const std::string& short_name) {
    return "„" + short_name +
           "“ ist nicht mehr angeschlossen oder hat sich geändert — die Auswahl wurde "
           "aufgehoben. Bitte das Laufwerk neu wählen.";
}

std::optional<std::string> disk_job_refusal(System& sys, const DiskSource& target,
                                            const DiskSource* source) {
    const std::optional<std::int64_t> n = checked_disk_number(target);
    if (!n) return "❌ Zielplatte hat keine gültige Datenträgernummer — Abbruch.";
    const ProtectedDisks p = sys.protected_disks();
    if (!p.known)
        return "❌ Sicherheitsstopp: Die Windows-Systemplatte lässt sich nicht bestimmen — "
               "Abbruch, nichts wurde geschrieben.";
    if (p.covers(*n))
        return "❌ Sicherheitsstopp: Zielplatte ist die Windows-Systemplatte — Abbruch.";
    const std::vector<DiskRecord> now = disk_records(sys.query_disks());
    const std::string what = source ? "Ziel" : "Platte";
    if (auto r = disk_identity_refusal(now, target, what)) return r;
    if (source) {
        if (auto r = disk_identity_refusal(now, *source, "Quelle")) return r;
    }
    return std::nullopt;
}

std::optional<std::string> volume_job_refusal(System& sys, const DiskSource& target,
                                              const DiskSource* source) {
    const std::optional<std::string> l = checked_letter(target);
    if (!l) return "❌ Ziel-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.";
    const std::optional<std::string> sys_letter = sys.system_volume_letter();
    if (!sys_letter)
        return "❌ Sicherheitsstopp: Das Windows-Systemlaufwerk lässt sich nicht bestimmen — "
               "Abbruch, nichts wurde geschrieben.";
    if (same_letter(*l, *sys_letter))
        return "❌ Sicherheitsstopp: Ziel ist die Windows-Systempartition — Abbruch.";
    // Where the volume really lies, not its letter: the volume holding a
    // booted .vhdx, or any volume beside Windows on its disk.
    const std::optional<std::set<std::int64_t>> on = sys.volume_disks(*l);
    if (!on || on->empty())
        return "❌ Sicherheitsstopp: Die Platte von Ziel-Laufwerk " + *l +
               ": lässt sich nicht bestimmen — Abbruch, nichts wurde geschrieben.";
    const ProtectedDisks guarded = sys.protected_disks();
    for (std::int64_t d : *on)
        if (!guarded.allows(d))
            return "❌ Sicherheitsstopp: Ziel-Laufwerk " + *l +
                   ": liegt auf einer geschützten Windows-Platte (" + disk_name(d) +
                   ") — Abbruch, nichts wurde geschrieben.";
    const std::vector<VolumeRecord> now = sys.query_volumes();
    if (auto r = volume_identity_refusal(now, target, "Ziel")) return r;
    if (source && source->letter()) {
        if (auto r = volume_identity_refusal(now, *source, "Quelle", false)) return r;
    }
    return std::nullopt;
}

}  // namespace velmora
