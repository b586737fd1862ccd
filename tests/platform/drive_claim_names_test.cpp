// The names a drive is claimed under machine-wide: every drive a job may
// touch gets at least one, in the form its platform names it (a disk by its
// number, a volume by its drive letter and GUID or by its kernel name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/disk_source.h"
#include "platform/system.h"

namespace velmora {
namespace {

// claim_names is for the System's own claims; this opens it to the test.
struct Claims : System {
    using System::claim_names;
};

DiskSource drive(const std::string& kind, ExtraMap extra, const std::string& volume_path = "") {
    DiskSource d;
    d.kind = kind == "disk" ? DriveKind::disk : DriveKind::partition;
    d.extra = std::move(extra);
    d.identity.volume_path = volume_path;
    return d;
}

TEST(DriveClaimNames, EveryKindOfDriveIsClaimedUnderItsOwnNames) {
    struct Case {
        const char* what;
        DiskSource drive;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a disk by number", drive("disk", {{"number", std::int64_t{2}}}), {"disk-2"}},
        {"a Linux disk, which has a number too",
         drive("disk", {{"number", std::int64_t{0}}, {"device", std::string("sdb")}}),
         {"disk-0"}},
        {"a volume by letter and GUID",
         drive("partition", {{"letter", std::string("e")}}, "\\\\?\\Volume{1234-abcd}\\"),
         {"vol-E", "volume-{1234-abcd}"}},
        {"a Linux partition by its kernel name",
         drive("partition", {{"letter", std::string("sdb2")}}),
         {"vol-sdb2"}},
        {"an NVMe partition",
         drive("partition", {{"letter", std::string("nvme0n1p3")}}),
         {"vol-nvme0n1p3"}},
        {"a volume with nothing to name it by", drive("partition", {}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Claims::claim_names(c.drive), c.names);
    }
}

}  // namespace
}  // namespace velmora
