// The result screen's two sentences about a whole-disk copy's IDs.
#include "jobs/clone_advice.h"

namespace velmora {

std::string clone_next_step(const JobOutcome& outcome) {
    if (outcome.disk_ids == DiskIds::kept)
        return "Die Kopie trägt dieselben Kennungen wie die Quelle: Klemme die Quelle ab, bevor "
               "du von der Kopie startest.";
    // Must come before the general new-ID case below, which also matches MBR copies and would drop
    // the warning about the Windows start.
    if (outcome.disk_ids == DiskIds::new_ids && outcome.partition_style == PartitionStyle::mbr)
        return "Die Kopie hat eine neue Datenträgersignatur und darf neben der Quelle "
               "angeschlossen bleiben; ist Windows auf ihr installiert, passt seine "
               "Startkonfiguration womöglich nicht mehr zur neuen Signatur.";
    if (outcome.disk_ids == DiskIds::new_ids)
        return "Die Kopie hat neue Kennungen: Quelle und Kopie dürfen beide angeschlossen "
               "bleiben.";
    // No advice for any other ID state.
    return "";
}

std::string clone_offline_reason(const JobOutcome& outcome) {
    // A copy deliberately kept offline reports its own message, even when an ID collision was also
    // found.
    if (outcome.kept_offline) return outcome.online_message;
    // An unknown online state counts as online, so the collision is blamed only when the copy is
    // definitely offline.
    if (!outcome.id_collision || outcome.online.value_or(true)) return "";
    return "Windows hat die Kopie offline gelassen, weil ein anderer angeschlossener Datenträger "
           "(meist die Quelle) dieselbe Kennung trägt — klemme ihn ab, dann ist die Kopie "
           "nutzbar.";
}

}  // namespace velmora
