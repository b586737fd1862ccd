// Protection and identity checks of the jobs.
#include "jobs/target_checks.h"

#include <vector>

#include "inventory/queries.h"
#include "inventory/source_lists.h"
#include "jobs/job_support.h"

namespace velmora {
namespace {

// A target that something holds, or a source mounted read-write, as the
// fresh record says; nothing when the record raises neither.
template <typename Record>
std::optional<std::string> use_refusal(const Record& r, const std::string& name, bool target) {
    if (target && r.InUse) return "❌ " + *r.InUse + " — Abbruch, nichts wurde geschrieben.";
    if (!target && r.WriteMount)
        return "❌ " + source_write_mount_text(name, *r.WriteMount) +
               " Abbruch, nichts wurde geschrieben.";
    return std::nullopt;
}

// The chosen disk against a fresh disk list.
std::optional<std::string> disk_identity_refusal(System& sys, const std::vector<DiskRecord>& now,
                                                 const DiskSource& chosen, const std::string& what,
                                                 bool target) {
    const std::optional<std::int64_t> n = checked_disk_number(chosen);
    if (!n) return "❌ " + what + " hat keine gültige Datenträgernummer — Abbruch.";
    const std::string name = sys.disk_label(*n);
    if (!chosen.identity.usable())
        return "❌ " + what + " (" + name +
               ") lässt sich nicht sicher wiedererkennen — Abbruch, nichts wurde geschrieben.";
    for (const DiskRecord& d : now) {
        if (!d.Number || *d.Number != *n) continue;
        if (disk_identity(d) != chosen.identity) return drive_changed_line(what, name);
        return use_refusal(d, name, target);
    }
    return drive_changed_line(what, name);
}

// `must_be_listed` false (a source): a volume Windows no longer lists as
// mounted is read as it is; only another volume under its letter refuses.
std::optional<std::string> volume_identity_refusal(System& sys,
                                                   const std::vector<VolumeRecord>& now,
                                                   const DiskSource& chosen,
                                                   const std::string& what,
                                                   bool must_be_listed = true) {
    const std::optional<std::string> l = checked_letter(chosen);
    if (!l) return "❌ " + what + " hat keinen gültigen Laufwerksbuchstaben — Abbruch.";
    const std::string name = sys.volume_label(*l);
    if (!chosen.identity.usable())
        return "❌ " + what + " (" + name +
               ") lässt sich nicht sicher wiedererkennen — Abbruch, nichts wurde geschrieben.";
    for (const VolumeRecord& v : now) {
        if (!same_letter(volume_key(v), *l)) continue;
        if (volume_identity(v) != chosen.identity) return drive_changed_line(what, name);
        return use_refusal(v, name, must_be_listed);
    }
    if (!must_be_listed) return std::nullopt;
    return drive_changed_line(what, name);
}

}  // namespace

std::string source_write_mount_text(const std::string& name, const std::string& mount_point) {
    return "Quelle " + name + " ist mit Schreibzugriff eingehängt (" + mount_point +
           ") und lässt sich so nicht konsistent kopieren — bitte aushängen (umount " +
           mount_point + ") oder Velmora von einem Live-Stick starten.";
}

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
    const std::string os = sys.os_name();
    if (!p.known)
        return "❌ Sicherheitsstopp: Die " + os +
               "-Systemplatte lässt sich nicht bestimmen — Abbruch, nichts wurde geschrieben.";
    if (p.covers(*n))
        return "❌ Sicherheitsstopp: Zielplatte ist die " + os + "-Systemplatte — Abbruch.";
    const std::vector<DiskRecord> now = disk_records(sys.query_disks());
    const std::string what = source ? "Ziel" : "Platte";
    if (auto r = disk_identity_refusal(sys, now, target, what, true)) return r;
    if (source) {
        if (auto r = disk_identity_refusal(sys, now, *source, "Quelle", false)) return r;
    }
    return std::nullopt;
}

std::optional<std::string> volume_job_refusal(System& sys, const DiskSource& target,
                                              const DiskSource* source) {
    const std::optional<std::string> l = checked_letter(target);
    if (!l) return "❌ Ziel-Laufwerk hat keinen gültigen Laufwerksbuchstaben — Abbruch.";
    const std::optional<std::string> sys_letter = sys.system_volume_letter();
    const std::string os = sys.os_name();
    if (!sys_letter)
        return "❌ Sicherheitsstopp: Das " + os +
               "-Systemlaufwerk lässt sich nicht bestimmen — Abbruch, nichts wurde geschrieben.";
    if (same_letter(*l, *sys_letter))
        return "❌ Sicherheitsstopp: Ziel ist die " + os + "-Systempartition — Abbruch.";
    // Where the volume really lies, not its letter: the volume holding a
    // booted .vhdx, or any volume beside Windows on its disk.
    const std::optional<std::set<std::int64_t>> on = sys.volume_disks(*l);
    if (!on || on->empty())
        return "❌ Sicherheitsstopp: Die Platte von Ziel-Laufwerk " + sys.volume_label(*l) +
               " lässt sich nicht bestimmen — Abbruch, nichts wurde geschrieben.";
    const ProtectedDisks guarded = sys.protected_disks();
    for (std::int64_t d : *on)
        if (!guarded.allows(d))
            return "❌ Sicherheitsstopp: Ziel-Laufwerk " + sys.volume_label(*l) +
                   " liegt auf einer geschützten " + os + "-Platte (" + sys.disk_label(d) +
                   ") — Abbruch, nichts wurde geschrieben.";
    const std::vector<VolumeRecord> now = sys.query_volumes();
    if (!system_volume_known(now, *sys_letter))
        return "❌ Sicherheitsstopp: Das " + os +
               "-Systemlaufwerk lässt sich nicht bestimmen — Abbruch, nichts wurde geschrieben.";
    if (auto r = volume_identity_refusal(sys, now, target, "Ziel")) return r;
    if (source && source->letter()) {
        if (auto r = volume_identity_refusal(sys, now, *source, "Quelle", false)) return r;
    }
    return std::nullopt;
}

}  // namespace velmora
