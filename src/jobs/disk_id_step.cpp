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

void warn_damaged(const LogCallback& log, const std::string& what, bool new_ids) {
    std::string line =
        "⚠ GPT nicht angepasst: " + what + " — die Partitionstabelle wurde unverändert kopiert";
    if (new_ids) line += ", die Kopie behält die Kennungen der Quelle";
    log(line + ".");
}

void warn_damaged(const LogCallback& log, GptStatus status, bool new_ids) {
    warn_damaged(log, gpt_status_text(status), new_ids);
}

// What is wrong with the GPT copied onto `target` beside its primary table,
// "" when nothing: the backup header and entry array at the primary's
// alternate LBA must be whole and mirror the primary. A fix would rebuild a
// damaged backup from the primary and so hide the damage the source has.
std::string backup_damage(Device& target, const GptHeader& primary) {
    const GptRead backup = read_gpt(target, primary.alternate_lba);
    if (backup.status != GptStatus::ok) return "Sicherungs-GPT: " + gpt_status_text(backup.status);
    const GptHeader& b = backup.table.header;
    if (b.my_lba != primary.alternate_lba || b.alternate_lba != primary.my_lba ||
        b.disk_guid != primary.disk_guid || b.entries_crc != primary.entries_crc ||
        b.entry_count != primary.entry_count || b.entry_size != primary.entry_size ||
        b.first_usable_lba != primary.first_usable_lba ||
        b.last_usable_lba != primary.last_usable_lba)
        return "Sicherungs-GPT weicht von der primären ab";
    return {};
}

}  // namespace

DiskIdStepResult fix_copied_disk_ids(Device& target, std::uint64_t source_len, bool new_ids,
                                     const LogCallback& log, const RandomSource& random) {
    DiskIdStepResult out;
    out.style = detect_partition_style(target);
    // A GPT whose protective MBR lost its boot signature reads as no table
    // at all; it is a damaged GPT, not a blank disk.
    if (out.style == PartitionStyle::none && read_gpt(target, 1).status != GptStatus::no_header) {
        out.style = PartitionStyle::gpt;
        warn_damaged(log, "Schutz-MBR ohne gültige Signatur", new_ids);
        return out;
    }
    if (out.style == PartitionStyle::none) {
        if (new_ids) log("Keine Partitionstabelle auf der Kopie — keine Kennungen zu ändern.");
        return out;
    }
    if (out.style == PartitionStyle::gpt) {
        const GptRead primary = read_gpt(target, 1);
        if (primary.status != GptStatus::ok) {
            // A damaged table is not rewritten in any way, new IDs included.
            warn_damaged(log, primary.status, new_ids);
            return out;
        }
        if (const std::string damage = backup_damage(target, primary.table.header);
            !damage.empty()) {
            warn_damaged(log, damage, new_ids);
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

}  // namespace velmora
