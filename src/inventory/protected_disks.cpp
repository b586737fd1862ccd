// Union of the system-disk sources.
#include "inventory/protected_disks.h"

namespace velmora {

// Merges its three inputs into one ProtectedDisks and words the German notices shown when no
// target may be offered. Numbers are only ever added, so the order of the sources does not matter.
// Without usable evidence `known` stays false, and allows() then refuses every disk.
ProtectedDisks union_protected_disks(int boot_disk, const std::vector<DiskRecord>& disks,
                                     const std::optional<std::set<std::int64_t>>& native) {
    ProtectedDisks p;
    if (boot_disk >= 0) {
        p.numbers.insert(boot_disk);
        p.known = true;
    }
    for (const DiskRecord& d : disks) {
        if (!d.Number || *d.Number < 0) continue;
        if (d.IsBoot.value_or(false)) {
            p.numbers.insert(*d.Number);
            p.known = true;
        }
        // With boot_disk −1, no native set and disk 0 flagged only IsSystem, disk 0 is covered,
        // yet allows(1) stays false.
        if (d.IsSystem.value_or(false)) p.numbers.insert(*d.Number);
    }
    if (native) {
        for (const std::int64_t n : *native) {
            if (n < 0) continue;
            p.numbers.insert(n);
            p.known = true;
        }
    }
    return p;
}

std::string no_disk_targets_message(const std::string& os) {
    return "Die " + os +
           "-Systemplatte lässt sich gerade nicht sicher bestimmen — deshalb wird "
           "keine Platte als Ziel angeboten.";
}

std::string no_volume_targets_message(const std::string& os) {
    return "Das " + os +
           "-Systemlaufwerk lässt sich gerade nicht sicher bestimmen — deshalb wird "
           "kein Laufwerk als Ziel angeboten.";
}

}  // namespace velmora
