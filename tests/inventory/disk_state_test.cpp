// Get-Disk's reply after an online step: offline and why as numbers, the ID
// of an MBR or a GPT disk in one form, and replies that say nothing.
#include "inventory/disk_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmora {
namespace {

TEST(DiskState, ReadsGetDisksReply) {
    const auto gpt = disk_state_from_json(nlohmann::json::parse(
        R"({"IsOffline":true,"OfflineReason":4,"IsReadOnly":false,"Signature":null,
            "Guid":"{1a2b3c4d-0000-4000-8000-00000000abcd}"})"));
    ASSERT_TRUE(gpt);
    EXPECT_TRUE(gpt->offline);
    EXPECT_EQ(gpt->reason, OfflineReason::collision);
    EXPECT_EQ(gpt->id, "1A2B3C4D-0000-4000-8000-00000000ABCD");

    const auto mbr = disk_state_from_json(nlohmann::json::parse(
        R"({"IsOffline":false,"OfflineReason":0,"IsReadOnly":true,"Signature":3735928559,
            "Guid":null})"));
    ASSERT_TRUE(mbr);
    EXPECT_FALSE(mbr->offline);
    EXPECT_TRUE(mbr->read_only);
    EXPECT_EQ(mbr->id, "DEADBEEF");

    // A reason out of range is no reason; a reply without IsOffline is none.
    EXPECT_EQ(
        disk_state_from_json(nlohmann::json::parse(R"({"IsOffline":true,"OfflineReason":99})"))
            ->reason,
        OfflineReason::none);
    EXPECT_FALSE(disk_state_from_json(nlohmann::json::parse(R"({"OfflineReason":4})")));
    EXPECT_FALSE(disk_state_from_json(nlohmann::json::parse(R"([])")));
    EXPECT_NE(disk_state_script(3).find("Get-Disk -Number 3 "), std::string::npos);
}

}  // namespace
}  // namespace velmora
