// Turns the used-cluster maps of a source's partitions into the ranges a
// clone copies: the whole source less the free space of mapped partitions.
#include "jobs/used_plan.h"

#include <algorithm>

#include "filesystems/used_map.h"
#include "inventory/fmt_size.h"

namespace velmora {

UsedPlan plan_used_copy(const std::vector<MappedArea>& areas, std::uint64_t total,
                        const LogCallback& log) {
    std::vector<ByteRange> free;  // in source offsets
    for (const MappedArea& a : areas) {
        if (!a.dev || a.length == 0 || a.offset >= total) continue;
        const UsedMapResult r = read_used_map(*a.dev, a.dev_offset, a.length, a.bitmap);
        if (!r.map) {
            if (log) log("🔎 " + a.name + " wird ganz kopiert: " + r.reason + ".");
            continue;
        }
        if (log)
            log("🔎 " + a.name + " (" + r.map->fs +
                (r.map->reported ? ", Belegung vom Dateisystem gemeldet" : "") +
                "): " + fmt_size(r.map->used_bytes()) + " von " + fmt_size(a.length) +
                " belegt — nur diese werden kopiert.");
        std::uint64_t at = 0;
        for (const ByteRange& u : r.map->used) {
            if (u.offset > at) free.push_back({a.offset + at, u.offset - at});
            at = u.offset + u.length;
        }
        if (at < a.length) free.push_back({a.offset + at, a.length - at});
    }
    // Partitions never overlap on a valid table; merged anyway, so a free
    // stretch is never counted twice.
    free = merged_extents(std::move(free), total);

    UsedPlan plan;
    std::uint64_t at = 0;
    for (const ByteRange& f : free) {
        if (f.offset > at) plan.extents.push_back({at, f.offset - at});
        at = f.offset + f.length;
        plan.skipped += f.length;
    }
    if (at < total) plan.extents.push_back({at, total - at});
    return plan;
}

}  // namespace velmora
