// What the clone result says to do next with a whole-disk copy: which
// sentence follows from the disk-ID choice and the copy's partition style.
#include "jobs/clone_advice.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CloneAdvice, TheNextStepFollowsTheIdsAndOnNewIdsTheTableStyle) {
    const std::string unplug =
        "Die Kopie trägt dieselben Kennungen wie die Quelle: Klemme die Quelle ab, bevor du von "
        "der Kopie startest.";
    const std::string mbr_warning =
        "Die Kopie hat eine neue Datenträgersignatur und darf neben der Quelle angeschlossen "
        "bleiben; ist Windows auf ihr installiert, passt seine Startkonfiguration womöglich "
        "nicht mehr zur neuen Signatur.";
    const std::string both_stay =
        "Die Kopie hat neue Kennungen: Quelle und Kopie dürfen beide angeschlossen bleiben.";
    const struct {
        std::optional<DiskIds> ids;
        PartitionStyle style;
        std::string sentence;
    } cases[] = {
        {DiskIds::kept, PartitionStyle::mbr, unplug},
        {DiskIds::kept, PartitionStyle::gpt, unplug},
        {DiskIds::new_ids, PartitionStyle::mbr, mbr_warning},
        {DiskIds::new_ids, PartitionStyle::gpt, both_stay},
        {DiskIds::new_ids, PartitionStyle::none, both_stay},
        {std::nullopt, PartitionStyle::mbr, ""},  // a volume clone
    };
    for (const auto& c : cases) {
        JobOutcome o;
        o.disk_ids = c.ids;
        o.partition_style = c.style;
        EXPECT_EQ(clone_next_step(o), c.sentence)
            << (c.ids ? disk_ids_name(*c.ids) : "none") << " " << static_cast<int>(c.style);
    }
}

}  // namespace
}  // namespace velmora
