// The online step of a whole-disk clone and the read-back after it.
#include "jobs/online_step.h"

#include "inventory/disk_state.h"
#include "inventory/queries.h"
#include "partition/gpt.h"
#include "partition/mbr.h"

namespace velmora {

namespace {

// Whether the source disk is still attached. When the disk list cannot be
// had, it counts as attached: a copy left offline can be brought online by
// hand, a copy that got new IDs cannot be undone.
bool source_attached(System& sys, std::int64_t source) {
    try {
        const std::vector<DiskRecord> disks = disk_records(sys.query_disks());
        // An empty list is no proof that the source is gone, so it counts as attached, just like a
        // failed query. Only a list that names other disks but not this number returns false.
        if (disks.empty()) return true;
        for (const DiskRecord& d : disks)
            if (d.Number && *d.Number == source) return true;
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace

std::string kept_offline_text(std::int64_t target) {
    return "Die Kopie (Disk " + std::to_string(target) +
           ") bleibt offline, bis die Quelle abgeklemmt ist: sie trägt dieselben Kennungen wie "
           "die Quelle, und Windows könnte ihr beim Online-Schalten neue geben, dann startet sie "
           "nicht mehr.";
}

// Gives the disk's ID as text, read from the partition table on the device. An empty string stands
// for no usable ID: no partition table, an MBR signature of 0, a GPT that does not read as ok or
// has a zero GUID, or a read that threw.
std::string disk_id_on(Device& device) {
    try {
        switch (detect_partition_style(device)) {
            case PartitionStyle::mbr: {
                const std::uint32_t sig = read_mbr_signature(device);
                return sig ? mbr_signature_id(sig) : "";
            }
            case PartitionStyle::gpt: {
                const GptRead g = read_gpt(device, 1);
                if (g.status != GptStatus::ok || g.table.header.disk_guid.is_zero()) return "";
                return g.table.header.disk_guid.to_string();
            }
            case PartitionStyle::none:
                break;
        }
    } catch (...) {
    }
    return "";
}

void online_step(System& sys, const OnlineStepInput& in, JobOutcome& outcome,
                 const LogCallback& log) {
    const std::string num = std::to_string(in.target);
    // Must come before disk_online, since new IDs cannot be taken back. Without source_ids the
    // disk list is not queried at all.
    if (in.source_ids && source_attached(sys, in.source)) {
        outcome.online = false;
        outcome.kept_offline = true;
        outcome.online_message = kept_offline_text(in.target);
        log("⚠ " + outcome.online_message);
        return;
    }
    log("Nehme Ziel-Platte (Disk " + num + ") wieder online …");
    DiskpartResult on;
    try {
        on = sys.disk_online(in.target);
    } catch (const std::exception& e) {
        // A throw ends the step here but not the job: the outcome records the copy as offline with
        // the error's text.
        outcome.online = false;
        outcome.online_message = e.what();
        log("⚠ Zielplatte (Disk " + num + ") konnte nicht online geschaltet werden: " + e.what());
        return;
    }
    // What Windows made of it, whatever diskpart said.
    const std::optional<DiskState> state = sys.query_disk_state(in.target);
    // The queried state outranks diskpart's result: with on.ok false but state->offline false, the
    // copy counts as online. on.ok decides only when no state came back.
    outcome.online = state ? !state->offline : on.ok;
    if (!*outcome.online) {
        outcome.online_message = on.out;
        // Stays false when the state is unknown, because only the state carries the offline
        // reason.
        outcome.id_collision = state && state->reason == OfflineReason::collision;
        log("⚠ Zielplatte (Disk " + num + ") ist offline geblieben:\n" + on.out);
        return;
    }
    // Compared as text, and only when both IDs are known. A difference is just logged;
    // outcome.online stays true.
    if (state && !in.written_id.empty() && !state->id.empty() && state->id != in.written_id)
        log("⚠ Windows hat der Kopie (Disk " + num +
            ") beim Online-Schalten eine neue Kennung "
            "gegeben (" +
            in.written_id + " → " + state->id +
            "); ihre Startkonfiguration nennt noch die alte, sie startet so nicht von selbst.");
}

}  // namespace velmora
