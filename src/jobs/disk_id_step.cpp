// The partition-table step after a whole-disk copy.
#include "jobs/disk_id_step.h"

#include <cstdio>

#include "partition/disk_ids.h"
#include "partition/gpt.h"

namespace velmora {

namespace {

std::string hex32(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

void warn_damaged(const LogCallback& log, GptStatus status, bool new_ids) {
    std::string line = "⚠ GPT nicht angepasst: " + gpt_status_text(status) +
                       " — die Partitionstabelle wurde unverändert kopiert";
    if (new_ids) line += ", die Kopie behält die Kennungen der Quelle";
    log(line + ".");
}

}  // namespace

DiskIdStepResult fix_copied_disk_ids(Device& target, std::uint64_t source_len, bool new_ids,
                                     const LogCallback& log, const RandomSource& random) {
    DiskIdStepResult out;
    out.style = detect_partition_style(target);
    if (out.style == PartitionStyle::none) {
        if (new_ids) log("Keine Partitionstabelle auf der Kopie — keine Kennungen zu ändern.");
        return out;
    }
    if (out.style == PartitionStyle::gpt) {
        const GptStatus primary = read_gpt(target, 1).status;
        if (primary != GptStatus::ok) {
            // A damaged table is not rewritten in any way, new IDs included.
            warn_damaged(log, primary, new_ids);
            return out;
        }
    }
    if (out.style == PartitionStyle::gpt && target.size() > source_len) {
        const GptRelocation moved = move_gpt_backup_to_end(target);
        if (moved.gpt_status != GptStatus::ok) {
            warn_damaged(log, moved.gpt_status, new_ids);
            return out;
        }
        if (moved.written) {
            std::string line =
                "✅ Sicherungs-GPT ans Ende der Zielplatte geschrieben: Kopf von "
                "Sektor " +
                std::to_string(moved.old_backup_lba) + " nach Sektor " +
                std::to_string(moved.new_backup_lba) + ", nutzbar bis Sektor " +
                std::to_string(moved.new_last_usable_lba) + " (vorher " +
                std::to_string(moved.old_last_usable_lba) + ")";
            if (moved.protective_mbr_grown) line += ", Schutz-MBR auf die ganze Platte erweitert";
            log(line + ".");
        }
    }
    if (!new_ids) return out;

    const NewDiskIds ids = assign_new_disk_ids(target, random);
    if (ids.style == PartitionStyle::gpt && ids.gpt_status != GptStatus::ok) {
        warn_damaged(log, ids.gpt_status, true);
        return out;
    }
    if (!ids.written) return out;
    out.new_ids = true;
    if (ids.style == PartitionStyle::mbr) {
        log("✅ Neue Kennungen geschrieben: Datenträgersignatur " + hex32(ids.old_signature) +
            " → " + hex32(ids.new_signature) + ".");
    } else {
        std::string line = "✅ Neue Kennungen geschrieben: Datenträger-GUID " +
                           ids.old_disk_guid.to_string() + " → " + ids.new_disk_guid.to_string() +
                           ", " + std::to_string(ids.partitions.size()) + " Partitions-GUID(s) neu";
        if (ids.backup_rebuilt) line += ", Sicherungs-GPT aus der primären neu aufgebaut";
        log(line + ".");
    }
    return out;
}

const char* partition_style_name(PartitionStyle style) {
    switch (style) {
        case PartitionStyle::mbr:
            return "MBR";
        case PartitionStyle::gpt:
            return "GPT";
        case PartitionStyle::none:
            break;
    }
    return "";
}

}  // namespace velmora
